#include "protocol/Framing.h"

#include "core/TextHelpers.h"

#include <array>
#include <utility>

namespace taxi {

namespace {

constexpr QStringView EndMark = u"^E";

// Appends to `pieces` every complete piece of `text`; pieces start at 0, the search for end
// marks at `searchFrom` (no mark ends before it). Returns the position just after the last
// "^E" found, 0 when there is none.
qsizetype cutPieces(const QString &text, qsizetype searchFrom, QStringList &pieces)
{
    qsizetype start = 0;
    qsizetype end = text.indexOf(EndMark, searchFrom);
    while (end >= 0) {
        pieces.append(text.mid(start, end + EndMark.size() - start));
        start = end + EndMark.size();
        end = text.indexOf(EndMark, start);
    }
    return start;
}

} // namespace

QStringList MessageSplitter::feed(const QString &received)
{
    QStringList pieces;
    if (received.isEmpty())
        return pieces;

    qsizetype from = 0;
    if (m_skipping) {
        // Still inside an oversized message: drop everything up to its end mark. A "^" kept
        // from the previous read may pair with an "E" at the start of this one.
        const QString joined = m_tail + received;
        const qsizetype end = joined.indexOf(EndMark);
        if (end < 0) {
            m_tail = joined.endsWith(u'^') ? QStringLiteral("^") : QString();
            return pieces;
        }
        m_skipping = false;
        m_tail.clear();
        from = end + EndMark.size() - (joined.size() - received.size());
        if (from >= received.size())
            return pieces;
    }

    // Search only the new text, plus the last kept character in case it is the "^" of a mark
    // split over two reads; the tail itself is known to hold no complete mark.
    const qsizetype searchFrom = m_tail.isEmpty() ? 0 : m_tail.size() - 1;
    m_tail.append(QStringView(received).mid(from));
    const qsizetype consumed = cutPieces(m_tail, searchFrom, pieces);
    if (consumed > 0)
        m_tail.remove(0, consumed);

    if (m_tail.size() > MaxTail) {
        const bool pendingCaret = m_tail.endsWith(u'^');
        m_tail.clear();
        m_tail.squeeze();
        m_skipping = true;
        if (pendingCaret)
            m_tail = QStringLiteral("^");
    }
    return pieces;
}

void MessageSplitter::clear()
{
    m_tail.clear();
    m_tail.squeeze();
    m_skipping = false;
}

QStringList MessageSplitter::splitComplete(const QString &text)
{
    QStringList pieces;
    cutPieces(text, 0, pieces);
    return pieces;
}

InboundKind ClassifyInbound(const QString &piece)
{
    // Table order matters: the first name found decides.
    static const std::array<std::pair<QStringView, InboundKind>, 18> names = {{
        {u"^C_ACK", InboundKind::Ack},
        {u"^C_HardwareKey", InboundKind::HardwareKey},
        {u"^C_Autentificare", InboundKind::Autentificare},
        {u"^C_AcceptareAutentificare", InboundKind::AcceptareAutentificare},
        {u"^C_EroareAutentificare", InboundKind::EroareAutentificare},
        {u"^C_Deconectare", InboundKind::Deconectare},
        {u"^C_NicioComanda", InboundKind::NicioComanda},
        {u"^C_NumarMasini", InboundKind::NumarMasini},
        {u"^C_RefreshMapKey", InboundKind::RefreshMapKey},
        {u"^C_RefreshMapDef", InboundKind::RefreshMapDef},
        {u"^C_RecuperareComanda", InboundKind::RecuperareComanda},
        {u"^C_AnuntareTAXI", InboundKind::AnuntareTaxi},
        {u"^C_StareTAXI", InboundKind::StareTaxi},
        {u"^C_MesajTAXI", InboundKind::MesajTaxi},
        {u"^C_MesajDispecerat", InboundKind::MesajDispecerat},
        {u"^C_PozitieTAXI", InboundKind::PozitieTaxi},
        {u"^C_StareComanda", InboundKind::StareComanda},
        {u"^C_PozitieGPS", InboundKind::PozitieGps},
    }};
    if (!piece.contains(u"^C_"))
        return InboundKind::Unknown;
    for (const auto &[name, kind] : names) {
        if (!piece.contains(name))
            continue;
        // An ACK that is not the keep-alive answer falls through to the later names.
        if (kind == InboundKind::Ack && TagField(1, piece) != u"0")
            continue;
        return kind;
    }
    return InboundKind::Unknown;
}

QString MessageName(const QString &piece)
{
    const qsizetype mark = piece.indexOf(u"^C_");
    if (mark < 0)
        return {};
    const qsizetype start = mark + 3;
    qsizetype end = start;
    while (end < piece.size() && piece[end] != u'[' && piece[end] != u'^')
        ++end;
    return piece.mid(start, end - start);
}

OutboundKind ClassifyOutbound(const QString &piece)
{
    static const std::array<std::pair<QStringView, OutboundKind>, 17> names = {{
        {u"CodAutentificare", OutboundKind::CodAutentificare},
        {u"Autentificare", OutboundKind::Autentificare},
        {u"VerificaRecuperare", OutboundKind::VerificaRecuperare},
        {u"VerificaStareComanda", OutboundKind::VerificaStareComanda},
        {u"NumarMasini", OutboundKind::NumarMasini},
        {u"ACK", OutboundKind::Ack},
        {u"Deconectare", OutboundKind::Deconectare},
        {u"GPS", OutboundKind::Gps},
        {u"ComandaAdresa", OutboundKind::ComandaAdresa},
        {u"RenuntareComanda", OutboundKind::RenuntareComanda},
        {u"RefuzareTAXI", OutboundKind::RefuzareTaxi},
        {u"AcceptareTAXI", OutboundKind::AcceptareTaxi},
        {u"ConfirmareTAXI", OutboundKind::ConfirmareTaxi},
        {u"AcceptareComanda", OutboundKind::AcceptareComanda},
        {u"VerificaTAXI", OutboundKind::VerificaTaxi},
        {u"MesajTAXI", OutboundKind::MesajTaxi},
        {u"MesajDispecerat", OutboundKind::MesajDispecerat},
    }};
    const QString name = MessageName(piece);
    if (name.isEmpty())
        return OutboundKind::Unknown;
    for (const auto &[known, kind] : names) {
        if (name == known)
            return kind;
    }
    return OutboundKind::Unknown;
}

} // namespace taxi
