/*
 * Builds the order tab: six address fields with captions, two callouts of checkboxes (dispatch
 * slots and order options) each opened by its own button, and the order button, whose click is
 * passed on as orderPressed. The controller fills and reads the form through setAddress and
 * address, setOptions and options, and the dispatch box methods; options travel as text through
 * orders::OptionsText and OptionsFromText. Every box toggle recounts the ticks into the two
 * callout buttons' captions. At most one callout is open at a time, and a tap on the background
 * closes both.
 */
#include "ui/screens/order/OrderScreen.h"

#include "core/Texts.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace taxi {

namespace {

// Captions of the six address fields, in the order of the fields and of OrderAddress.
constexpr TextPair FieldCaptions[6] = {
    {u"Strada", u"Street"},  {u"Număr", u"Number"},   {u"Bloc", u"Block"},
    {u"Scară", u"Entrance"}, {u"Reper", u"Landmark"}, {u"Observații", u"Observation"},
};
constexpr TextPair ContinueOrder{u"Continuare comandă TAXI", u"Continue TAXI order"};

// Shared look of the tab's large buttons; the style sheet is scoped to the button's object name,
// so it reaches no other widget.
QPushButton *bigButton(QWidget *parent, const QString &name, const QString &colour)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setMinimumHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(u'#' + name + u"{background:" + colour +
                     u";border:1px solid #555;border-radius:8px;font-weight:bold;padding:6px;}");
    return b;
}

} // namespace

OrderScreen::OrderScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabOrder"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 10, 15, 10);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(15);
    for (int i = 0; i < 6; ++i) {
        m_labels[std::size_t(i)] = new QLabel(this);
        // Object names count from 1: field 0 is EdCom1 and its label LCom1.
        m_labels[std::size_t(i)]->setObjectName(QStringLiteral("LCom") + QString::number(i + 1));
        m_fields[std::size_t(i)] = new QLineEdit(this);
        m_fields[std::size_t(i)]->setObjectName(QStringLiteral("EdCom") + QString::number(i + 1));
        // Each address part stops at 200 characters.
        m_fields[std::size_t(i)]->setMaxLength(200);
        m_labels[std::size_t(i)]->setBuddy(m_fields[std::size_t(i)]);
        // Enter goes on to the next field; the last one lets the focus go.
        connect(m_fields[std::size_t(i)], &QLineEdit::returnPressed, this, [this, i] {
            if (i < 5)
                m_fields[std::size_t(i + 1)]->setFocus();
            else
                m_fields[5]->clearFocus();
        });
    }
    // Street on its own row; number, block, entrance; landmark, observations.
    grid->addWidget(m_labels[0], 0, 0, 1, 6);
    grid->addWidget(m_fields[0], 1, 0, 1, 6);
    for (int i = 1; i <= 3; ++i) {
        // Columns 0, 2 and 4, two wide each, hold number, block and entrance.
        grid->addWidget(m_labels[std::size_t(i)], 2, (i - 1) * 2, 1, 2);
        grid->addWidget(m_fields[std::size_t(i)], 3, (i - 1) * 2, 1, 2);
    }
    for (int i = 4; i <= 5; ++i) {
        // Landmark at column 0 and observations at column 3, three wide each, fill the same six
        // columns.
        grid->addWidget(m_labels[std::size_t(i)], 4, (i - 4) * 3, 1, 3);
        grid->addWidget(m_fields[std::size_t(i)], 5, (i - 4) * 3, 1, 3);
    }
    layout->addLayout(grid);
    layout->addSpacing(10);

    m_dispatchCallout = new QFrame(this);
    m_dispatchCallout->setObjectName(QStringLiteral("CalloutDispatch"));
    m_dispatchCallout->setFrameShape(QFrame::StyledPanel);
    auto *dGrid = new QGridLayout(m_dispatchCallout);
    for (int i = 0; i < MaxDispatchBoxes; ++i) {
        auto *box = new QCheckBox(m_dispatchCallout);
        box->setObjectName(QStringLiteral("UseDispach") + QString::number(i + 1));
        // Every toggle recounts the ticks for the button captions.
        connect(box, &QCheckBox::toggled, this, &OrderScreen::refreshCounts);
        // Two boxes per row: box 0 at (0,0), box 1 at (0,1), box 2 at (1,0).
        dGrid->addWidget(box, i / 2, i % 2);
        m_dispatches[std::size_t(i)] = box;
    }
    m_dispatchCallout->hide();
    m_dispatchButton = bigButton(this, QStringLiteral("DispatchButton"), QStringLiteral("#FFE082"));
    connect(m_dispatchButton, &QPushButton::clicked, this,
            [this] { openDispatchCallout(m_dispatchCallout->isHidden()); });

    m_optionCallout = new QFrame(this);
    m_optionCallout->setObjectName(QStringLiteral("CalloutOption"));
    m_optionCallout->setFrameShape(QFrame::StyledPanel);
    auto *oGrid = new QGridLayout(m_optionCallout);
    for (int i = 0; i < orders::OptionCount; ++i) {
        auto *box = new QCheckBox(m_optionCallout);
        box->setObjectName(QStringLiteral("COptCom") + QString::number(i + 1));
        connect(box, &QCheckBox::toggled, this, &OrderScreen::refreshCounts);
        // Options 1..7 on the left, 8..14 on the right.
        oGrid->addWidget(box, i % 7, i / 7);
        m_options[std::size_t(i)] = box;
    }
    m_optionCallout->hide();
    m_optionButton = bigButton(this, QStringLiteral("OptionButton"), QStringLiteral("#FFE082"));
    connect(m_optionButton, &QPushButton::clicked, this, [this] { openOptionCallout(m_optionCallout->isHidden()); });

    layout->addWidget(m_dispatchCallout);
    layout->addWidget(m_dispatchButton);
    layout->addWidget(m_optionCallout);
    layout->addWidget(m_optionButton);
    layout->addStretch(1);
    m_order = bigButton(this, QStringLiteral("RComanda1"), QStringLiteral("#FFC400"));
    connect(m_order, &QPushButton::clicked, this, &OrderScreen::orderPressed);
    layout->addWidget(m_order);
    // The first captions use whatever m_language holds until the controller calls retranslate.
    retranslate(m_language);
}

orders::OrderAddress OrderScreen::address() const
{
    // The field order matches setAddress: street, number, block, entrance, landmark, observations.
    return {m_fields[0]->text(), m_fields[1]->text(), m_fields[2]->text(),
            m_fields[3]->text(), m_fields[4]->text(), m_fields[5]->text()};
}

void OrderScreen::setAddress(const orders::OrderAddress &a)
{
    const QString values[6] = {a.street, a.number, a.block, a.entrance, a.landmark, a.observations};
    for (int i = 0; i < 6; ++i)
        m_fields[std::size_t(i)]->setText(values[i]);
}

QString OrderScreen::options() const
{
    std::array<bool, orders::OptionCount> ticked{};
    for (int i = 0; i < orders::OptionCount; ++i)
        ticked[std::size_t(i)] = m_options[std::size_t(i)]->isChecked();
    return orders::OptionsText(ticked);
}

void OrderScreen::setOptions(const QString &options)
{
    // The text is turned back into one tick per option, the reverse of options().
    const auto ticked = orders::OptionsFromText(options);
    for (int i = 0; i < orders::OptionCount; ++i)
        m_options[std::size_t(i)]->setChecked(ticked[std::size_t(i)]);
}

void OrderScreen::setDispatchBox(int slot, const QString &name, bool ticked)
{
    // Slots outside 1..MaxDispatchBoxes are ignored.
    if (slot < 1 || slot > MaxDispatchBoxes)
        return;
    QCheckBox *box = m_dispatches[std::size_t(slot - 1)];
    box->setText(name);
    box->setAccessibleName(name);
    // An empty name hides the box and forces it unticked, whatever `ticked` says.
    box->setVisible(!name.isEmpty());
    box->setChecked(!name.isEmpty() && ticked);
}

bool OrderScreen::dispatchTicked(int slot) const
{
    // Out-of-range slots read as ticked.
    if (slot < 1 || slot > MaxDispatchBoxes)
        return true;
    return m_dispatches[std::size_t(slot - 1)]->isChecked();
}

int OrderScreen::dispatchTickedCount() const
{
    // Every box is counted, hidden or not.
    return int(std::count_if(m_dispatches.begin(), m_dispatches.end(), [](QCheckBox *b) { return b->isChecked(); }));
}

void OrderScreen::setCalloutButtonsVisible(bool dispatches, bool options)
{
    m_dispatchButton->setVisible(dispatches);
    m_optionButton->setVisible(options);
}

void OrderScreen::openDispatchCallout(bool open)
{
    m_dispatchCallout->setVisible(open);
    // Opening one callout closes the other and brings the opened one to the front; closing leaves
    // the other one as it is.
    if (open) {
        m_optionCallout->hide();
        m_dispatchCallout->raise();
    }
}

void OrderScreen::openOptionCallout(bool open)
{
    m_optionCallout->setVisible(open);
    if (open) {
        m_dispatchCallout->hide();
        m_optionCallout->raise();
    }
}

bool OrderScreen::dispatchCalloutOpen() const
{
    // isVisible is also false while the screen itself is hidden.
    return m_dispatchCallout->isVisible();
}

void OrderScreen::refreshCounts()
{
    const int options =
        int(std::count_if(m_options.begin(), m_options.end(), [](QCheckBox *b) { return b->isChecked(); }));
    // Captions carry the counts, so three ticked options give the options text followed by " (3)".
    m_optionButton->setText(GetTranslate(m_language, texts::OrderOptions) + u" (" + QString::number(options) + u')');
    m_optionButton->setAccessibleName(m_optionButton->text());
    m_dispatchButton->setText(GetTranslate(m_language, texts::TaxiDispatches) + u" (" +
                              QString::number(dispatchTickedCount()) + u')');
    m_dispatchButton->setAccessibleName(m_dispatchButton->text());
}

void OrderScreen::retranslate(int language)
{
    // This is set first, because refreshCounts, called at the end, reads m_language.
    m_language = language;
    for (int i = 0; i < 6; ++i) {
        const QString caption = GetTranslate(language, FieldCaptions[i]);
        m_labels[std::size_t(i)]->setText(caption);
        m_fields[std::size_t(i)]->setAccessibleName(caption);
    }
    for (int i = 0; i < orders::OptionCount; ++i) {
        m_options[std::size_t(i)]->setText(orders::OptionText(language, i + 1));
        m_options[std::size_t(i)]->setAccessibleName(m_options[std::size_t(i)]->text());
    }
    m_order->setText(GetTranslate(language, ContinueOrder));
    m_order->setAccessibleName(m_order->text());
    refreshCounts();
}

void OrderScreen::focusFirstField()
{
    m_fields[0]->setFocus();
}

void OrderScreen::mousePressEvent(QMouseEvent *event)
{
    // A tap on the background takes the focus away and closes both callouts.
    for (QLineEdit *field : m_fields)
        field->clearFocus();
    m_dispatchCallout->hide();
    m_optionCallout->hide();
    // The press still goes on to QWidget's own handling.
    QWidget::mousePressEvent(event);
}

} // namespace taxi
