/*
 * Pins the wire format with data-driven Qt tests. It checks the exact text of every message
 * builder, how SafeValue sanitises field values, and how MessageSplitter rejoins pieces across any
 * read boundary and limits unfinished input. It also covers name-based classification of inbound
 * and outbound pieces, TagField reads, fixed login digests and the car list format. Each *_data
 * slot fills a table, and QtTest runs the paired slot once per row. The classifier and splitter
 * tests build their input with the same builders, so changing one builder can fail several slots.
 */
#include "core/TextHelpers.h"
#include "protocol/CarList.h"
#include "protocol/Framing.h"
#include "protocol/Login.h"
#include "protocol/Messages.h"

#include <QTest>

using namespace taxi;
using namespace Qt::StringLiterals;

// QTest::addColumn and QFETCH only accept types known to Qt's meta-type system, so both kind enums
// are registered before they are used as column types.
Q_DECLARE_METATYPE(taxi::InboundKind)
Q_DECLARE_METATYPE(taxi::OutboundKind)

class TestProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builders_data();
    void builders();
    void orderFieldsRoundTrip();
    void safeValue_data();
    void safeValue();
    void splitterMendsEverySplit();
    void splitterEdges();
    void splitterBoundsTail();
    void splitterManyMessages();
    void classifyInbound_data();
    void classifyInbound();
    void classifyOutbound_data();
    void classifyOutbound();
    void fieldReading_data();
    void fieldReading();
    void loginProofs();
    void carList_data();
    void carList();
    void carListFormatAndBulk();
};

// Each expected string is literal wire text compared whole, so field order, tag numbers and the
// closing tag all count. Field n is followed by tag [n+1], so a message with k fields ends in
// [k+1]^E.
void TestProtocol::builders_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");

    // The expected text is taken as a UTF-16 literal so diacritics such as ă compare as the same
    // characters the builders emit.
    auto row = [](const char *name, const QString &built, const char16_t *expected) {
        QTest::newRow(name) << built << QString::fromUtf16(expected);
    };
    // Client to server.
    row("identification", msg::CodAutentificare(u"0740123456"_s, u"HK1"_s, u"dig"_s, u"2"_s),
        u"^C_CodAutentificare[1]1[2]0740123456[3]HK1[4]dig[5]2[6]^E");
    // With an empty key, field 1 drops from 1 to 0 and fields 3 to 5 come out empty even though
    // "dig" and "2" were passed. The key therefore decides which of the other fields are sent.
    row("identification without key", msg::CodAutentificare(u"0740123456"_s, {}, u"dig"_s, u"2"_s),
        u"^C_CodAutentificare[1]0[2]0740123456[3][4][5][6]^E");
    // Field 6 is the fixed text V3.X and comes from no argument, so six arguments produce seven
    // fields.
    row("login answer", msg::Autentificare(u"HK1"_s, u"hash"_s, u"0740123456"_s, u"1"_s, u"RO"_s, u"0"_s),
        u"^C_Autentificare[1]HK1[2]hash[3]0740123456[4]1[5]RO[6]V3.X[7]0[8]^E");
    row("recovery question", msg::VerificaRecuperare(u"HK1"_s), u"^C_VerificaRecuperare[1]HK1[2]0[3]^E");
    row("order check", msg::VerificaStareComanda(u"HK1"_s, u"6"_s), u"^C_VerificaStareComanda[1]HK1[2]6[3]^E");
    row("car list request", msg::NumarMasini(), u"^C_NumarMasini^E");
    row("keep-alive", msg::Ack(), u"^C_ACK[1]1[2]^E");
    row("keep-alive with car list", msg::AckWithCarList(), u"^C_ACK[1]1[2]^E^C_NumarMasini^E");
    row("keep-alive of an order", msg::AckOrder(u"HK1"_s, u"1"_s), u"^C_ACK[1]1[2]HK1[3]1[4]^E");
    row("log-off", msg::Deconectare(), u"^C_Deconectare^E");
    // Coordinates are always written with eight decimals, and negative values keep their sign.
    row("position answer", msg::Gps(u"0740123456"_s, 45.64265, -25.5),
        u"^C_GPS[1]0740123456[2]45.64265000[3]-25.50000000[4]0[5]^E");
    // The row for an unknown position passes 360 for both coordinates, and it is formatted like
    // any other number.
    row("position unknown", msg::Gps(u"07"_s, 360, 360), u"^C_GPS[1]07[2]360.00000000[3]360.00000000[4]0[5]^E");
    row("cancel", msg::RenuntareComanda(), u"^C_RenuntareComanda^E");
    // Uses the same message name as a cancel but adds field 1 set to 1, so the two share one
    // outbound kind.
    row("withdraw", msg::RetragereComanda(), u"^C_RenuntareComanda[1]1[2]^E");
    row("refuse car", msg::RefuzareTaxi(u"B12"_s), u"^C_RefuzareTAXI[1]B12[2]^E");
    row("accept car", msg::AcceptareTaxi(u"B12"_s), u"^C_AcceptareTAXI[1]B12[2]^E");
    row("confirm car", msg::ConfirmareTaxi(u"B12"_s), u"^C_ConfirmareTAXI[1]B12[2]^E");
    row("close order", msg::AcceptareComanda(), u"^C_AcceptareComanda[1][2]^E");
    row("ask car status", msg::VerificaTaxi(u"B12"_s), u"^C_VerificaTAXI[1]B12[2]^E");
    row("message to driver", msg::MesajTaxi(u"Vin imediat"_s, u"B12"_s), u"^C_MesajTAXI[1]Vin imediat[2]B12[3]^E");
    row("message to dispatch", msg::MesajDispecerat(u"Bună ziua"_s, u"Ana"_s, u"07"_s, u"a@b.ro"_s, u"x"_s),
        u"^C_MesajDispecerat[1]Bună ziua[2]Ana[3]07[4]a@b.ro[5]x[6]^E");

    // Only some fields are assigned here. The expected text below still has non-empty fields that
    // were never set: 14 and 15 read 360 and 21 reads 0. The builder fills those itself, and the
    // row pins that behaviour.
    msg::OrderFields order;
    order.hardwareKey = u"HK1"_s;
    order.street = u"Strada Lungă"_s;
    order.number = u"12"_s;
    order.latitude = u"45.64265000"_s;
    order.longitude = u"25.58868000"_s;
    order.deviceLatitude = u"360"_s;
    order.deviceLongitude = u"360"_s;
    order.language = u"RO"_s;
    order.name = u"Ana"_s;
    order.options = u"00000000000000"_s;
    order.selectedCars = u"12|B7|"_s;
    row("order", msg::ComandaAdresa(order),
        u"^C_ComandaAdresa[1]HK1[2]Strada Lungă[3]12[4][5][6][7][8]45.64265000[9]25.58868000[10][11]"
        u"[12]360[13]360[14]360[15]360[16]RO[17]Ana[18][19][20][21]0[22]00000000000000[23]12|B7|[24]^E");

    // Server to client.
    row("ack reply", msg::AckReply(), u"^C_ACK[1]0[2]^E");
    row("device key", msg::HardwareKey(u"K9"_s), u"^C_HardwareKey[1]K9[2]^E");
    row("challenge", msg::Challenge(u"abc"_s), u"^C_Autentificare[1]abc[2]^E");
    row("login accepted", msg::AcceptareAutentificare(u"p"_s), u"^C_AcceptareAutentificare[1]p[2]^E");
    row("login refused", msg::EroareAutentificare(), u"^C_EroareAutentificare^E");
    row("server log-off", msg::DeconectareServer(), u"^C_Deconectare^E");
    row("no order", msg::NicioComanda(), u"^C_NicioComanda^E");
    // Field 1 holds a count of 2 for this list, whose two trailing separators add no records.
    row("car list", msg::NumarMasiniList(u"12,45.1,25.2,1|13,45.3,25.4,2||"_s),
        u"^C_NumarMasini[1]2[2]12,45.1,25.2,1|13,45.3,25.4,2||[3]^E");
    row("car list empty", msg::NumarMasiniList({}), u"^C_NumarMasini[1]0[2][3]^E");
    // The tag and end mark inside the value come out neutralised as (2) and E, so the list cannot
    // open a field or end the message early. The count is still 2: one well-formed record plus the
    // ^E segment, consistent with counting non-empty '|' segments.
    row("car list hostile", msg::NumarMasiniList(u"1[2]x,1,2,1|^E"_s), u"^C_NumarMasini[1]2[2]1(2)x,1,2,1|E[3]^E");
    row("map keys", msg::RefreshMapKey(u"a"_s, u"b"_s, u"c"_s), u"^C_RefreshMapKey[1]a[2]b[3]c[4]^E");
    row("default map", msg::RefreshMapDef(u"12"_s), u"^C_RefreshMapDef[1]12[2]^E");
    msg::RecoveryFields recovery;
    recovery.street = u"Str. Lungă"_s;
    recovery.number = u"3"_s;
    recovery.latitude = u"45.60000000"_s;
    recovery.longitude = u"25.50000000"_s;
    recovery.car = u"B12"_s;
    recovery.orderState = u"1"_s;
    recovery.arrivalMinutes = u"5"_s;
    // Assigned fields land at fixed numbers (street 1, number 2, coordinates 7 and 8, car 13,
    // state 14, minutes 15), and unset ones stay empty.
    row("recovery", msg::RecuperareComanda(recovery),
        u"^C_RecuperareComanda[1]Str. Lungă[2]3[3][4][5][6][7]45.60000000[8]25.50000000[9][10][11][12]"
        u"[13]B12[14]1[15]5[16]^E");
    // The bool becomes 0 or 1 in field 3.
    row("announcement", msg::AnuntareTaxi(u"B12"_s, u"5 min."_s, false), u"^C_AnuntareTAXI[1]B12[2]5 min.[3]0[4]^E");
    row("announcement auto", msg::AnuntareTaxi(u"B12"_s, u"5 min."_s, true),
        u"^C_AnuntareTAXI[1]B12[2]5 min.[3]1[4]^E");
    row("car state", msg::StareTaxi(u"2"_s), u"^C_StareTAXI[1]2[2]^E");
    // For the message builders the bool maps the other way: false gives 1 and true gives 2 in
    // field 2.
    row("driver message", msg::MesajTaxiIn(u"Am ajuns"_s, false), u"^C_MesajTAXI[1]Am ajuns[2]1[3]^E");
    row("driver message shown", msg::MesajTaxiIn(u"Am ajuns"_s, true), u"^C_MesajTAXI[1]Am ajuns[2]2[3]^E");
    row("dispatch message", msg::MesajDispeceratIn(u"OK"_s, false), u"^C_MesajDispecerat[1]OK[2]1[3]^E");
    row("dispatch message shown", msg::MesajDispeceratIn(u"OK"_s, true), u"^C_MesajDispecerat[1]OK[2]2[3]^E");
    // Rounds to eight decimals: 25.123456789 becomes 25.12345679.
    row("car position", msg::PozitieTaxi(45.1, 25.123456789), u"^C_PozitieTAXI[1]45.10000000[2]25.12345679[3]^E");
    row("order state", msg::StareComanda(u"6"_s, u"12"_s, u"5 min."_s), u"^C_StareComanda[1]6[2]12[3]5 min.[4]^E");
    row("position request", msg::PozitieGps(), u"^C_PozitieGPS^E");
}

void TestProtocol::builders()
{
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(built, expected);
}

void TestProtocol::orderFieldsRoundTrip()
{
    // Every field lands in its own number: a shifted field would pass one sample but not this.
    msg::OrderFields order;
    // setField numbers must match the tag numbers that TagField reads, from 1 to FieldCount
    // inclusive.
    for (int n = 1; n <= msg::OrderFields::FieldCount; ++n)
        order.setField(n, u"v"_s + QString::number(n));
    const QString text = msg::ComandaAdresa(order);
    for (int n = 1; n <= msg::OrderFields::FieldCount; ++n)
        QCOMPARE(TagField(n, text), u"v"_s + QString::number(n));
    // Parsing must invert building exactly, so OrderFields equality covers every field.
    QCOMPARE(msg::ParseComandaAdresa(text), order);
    QCOMPARE(ClassifyOutbound(text), OutboundKind::ComandaAdresa);
}

// The rows pin these rules. Brackets holding only digits, such as [2], become parentheses, while
// [], [a], [1 ] and [-1] stay. A run of carets directly before E or before C_ is dropped, keeping
// the letters. Any other caret stays. For example, in ^^EE the run ^^ before the first E goes,
// leaving EE. In [[1]] only the inner [1] matches, giving [(1)].
void TestProtocol::safeValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << u"Strada Lungă 12, bl. A|3"_s << u"Strada Lungă 12, bl. A|3"_s;
    QTest::newRow("diacritics and line break") << u"Ștefan cel Mare\nțară"_s << u"Ștefan cel Mare\nțară"_s;
    QTest::newRow("tag") << u"a[2]b"_s << u"a(2)b"_s;
    QTest::newRow("multi-digit tag") << u"[123]"_s << u"(123)"_s;
    QTest::newRow("nested tag") << u"[[1]]"_s << u"[(1)]"_s;
    QTest::newRow("adjacent tags") << u"[1][2]"_s << u"(1)(2)"_s;
    QTest::newRow("not tags") << u"[] [a] [1 ] [-1]"_s << u"[] [a] [1 ] [-1]"_s;
    QTest::newRow("end mark") << u"x^Ey"_s << u"xEy"_s;
    QTest::newRow("doubled end mark") << u"^^EE"_s << u"EE"_s;
    QTest::newRow("caret run") << u"^^^E"_s << u"E"_s;
    QTest::newRow("open mark") << u"^C_ACK[1]0[2]"_s << u"C_ACK(1)0(2)"_s;
    QTest::newRow("doubled open mark") << u"^^C_"_s << u"C_"_s;
    QTest::newRow("whole message") << u"^C_StareComanda[1]4[2]^E"_s << u"C_StareComanda(1)4(2)E"_s;
    QTest::newRow("caret kept elsewhere") << u"2^3 ^ ^C ^e"_s << u"2^3 ^ ^C ^e"_s;
    QTest::newRow("caret before tag") << u"^[1]E"_s << u"^(1)E"_s;
    QTest::newRow("trailing caret") << u"abc^"_s << u"abc^"_s;
    QTest::newRow("trailing bracket") << u"abc[12"_s << u"abc[12"_s;
}

void TestProtocol::safeValue()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(msg::SafeValue(value), expected);
    // Sanitised output must be a fixed point, so sanitising twice never changes a value again.
    QCOMPARE(msg::SafeValue(expected), expected);

    // In a built message the value stays in its own field and cannot add a message.
    const QString text = msg::MesajDispecerat(value, u"Ana"_s, value, u"m"_s, u"o"_s);
    QCOMPARE(TagField(1, text), expected);
    QCOMPARE(TagField(2, text), u"Ana"_s);
    QCOMPARE(TagField(3, text), expected);
    QCOMPARE(TagField(4, text), u"m"_s);
    // Exactly one open mark and one end mark means the value injected neither.
    QCOMPARE(text.count(u"^C_"), 1);
    QCOMPARE(text.count(u"^E"), 1);
    QVERIFY(text.endsWith(u"[6]^E"));
    // If a stray end mark survived, the splitter would return three pieces instead of two.
    const QStringList pieces = MessageSplitter::splitComplete(text + msg::AckReply());
    QCOMPARE(pieces.size(), 2);
    QCOMPARE(ClassifyOutbound(pieces.at(0)), OutboundKind::MesajDispecerat);

    // A device key or call sign from a peer is neutralised as well.
    const QString order = msg::CodAutentificare(u"07"_s, value, u"d"_s, u"1"_s);
    QCOMPARE(order.count(u"^E"), 1);
    QCOMPARE(TagField(4, order), u"d"_s);
}

void TestProtocol::splitterMendsEverySplit()
{
    // Two messages back to back, so the cuts test splitting inside the first message, at the
    // boundary and inside the second.
    const QString text = u"^C_ACK[1]0[2]^E^C_StareComanda[1]6[2]12[3]5 min.[4]^E"_s;
    const QStringList whole = MessageSplitter::splitComplete(text);
    QCOMPARE(whole.size(), 2);
    // Every cut from 0 to the full length is tried, including between ^ and E and inside ^C_. Each
    // must yield the same two pieces with nothing left buffered.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        MessageSplitter splitter;
        QStringList pieces = splitter.feed(text.left(cut));
        pieces += splitter.feed(text.mid(cut));
        QCOMPARE(pieces, whole);
        QCOMPARE(splitter.tailSize(), 0);
    }
    // One character at a time.
    MessageSplitter splitter;
    QStringList pieces;
    // The worst case: each feed holds one character, so every mark arrives split.
    for (QChar c : text)
        pieces += splitter.feed(QString(c));
    QCOMPARE(pieces, whole);
}

void TestProtocol::splitterEdges()
{
    MessageSplitter splitter;
    // A lone end mark is a piece of its own that classifies as nothing.
    QCOMPARE(splitter.feed(u"^E"_s), QStringList{u"^E"_s});
    QCOMPARE(ClassifyInbound(u"^E"_s), InboundKind::Unknown);
    QCOMPARE(ClassifyOutbound(u"^E"_s), OutboundKind::Unknown);

    // Junk before a message stays in front of it; the partial second message waits.
    QCOMPARE(splitter.feed(u"xx^C_PozitieGPS^E^C_Stare"_s), QStringList{u"xx^C_PozitieGPS^E"_s});
    // The 8 buffered characters are the unfinished ^C_Stare.
    QCOMPARE(splitter.tailSize(), 8);
    // clear() (connection dropped) forgets the partial message.
    splitter.clear();
    // The buffer is gone, so the continuation is returned by itself even without an open mark.
    // Pieces are cut at end marks only.
    QCOMPARE(splitter.feed(u"Comanda[1]1[2]^E"_s), QStringList{u"Comanda[1]1[2]^E"_s});

    // Without a splitter, text after the last mark is dropped.
    QCOMPARE(MessageSplitter::splitComplete(u"^C_ACK[1]0[2]^E^C_Stare"_s), QStringList{u"^C_ACK[1]0[2]^E"_s});
    // A second end mark right after the first becomes a piece of its own.
    QCOMPARE(MessageSplitter::splitComplete(u"^C_NumarMasini^E^E"_s), (QStringList{u"^C_NumarMasini^E"_s, u"^E"_s}));
    QVERIFY(MessageSplitter::splitComplete(QString()).isEmpty());
}

void TestProtocol::splitterBoundsTail()
{
    MessageSplitter splitter;
    // Each chunk is 65,536 characters of x.
    const QString chunk(64 * 1024, u'x');
    for (int i = 0; i < 17; ++i) // 17 * 64 KiB > 1 MiB without an end mark
        QVERIFY(splitter.feed(chunk).isEmpty());
    // 17 chunks are 1,114,112 characters. The buffer stays capped and the splitter switches to
    // discarding.
    QVERIFY(splitter.tailSize() <= MessageSplitter::MaxTail);
    QVERIFY(splitter.isSkipping());
    // The rest of the oversized message is dropped; what follows its end mark is whole again.
    QVERIFY(splitter.feed(chunk + u"^").isEmpty());
    // The E completes the ^E split across feeds, which ends skipping. The discarded message is
    // never returned, and what follows is parsed fresh.
    QCOMPARE(splitter.feed(u"E^C_ACK[1]0[2]^E"_s), QStringList{u"^C_ACK[1]0[2]^E"_s});
    QVERIFY(!splitter.isSkipping());

    // A message just under the bound is kept whole, even when it arrives in pieces.
    const QString big = u"^C_MesajTAXI[1]"_s + QString(1000 * 1000, u'y') + u"[2]1[3]^E"_s;
    QStringList pieces;
    for (qsizetype at = 0; at < big.size(); at += 100 * 1000)
        pieces += splitter.feed(big.mid(at, 100 * 1000));
    QCOMPARE(pieces.size(), 1);
    QCOMPARE(pieces.at(0).size(), big.size());
    QCOMPARE(ClassifyInbound(pieces.at(0)), InboundKind::MesajTaxi);
}

void TestProtocol::splitterManyMessages()
{
    // Ten thousand messages in one read, and again split unevenly over many reads.
    QString batch;
    // Each message carries i in field 2, so the last piece proves order is kept.
    for (int i = 0; i < 10000; ++i)
        batch += msg::StareComanda(QString::number(i % 10), QString::number(i), u"1 min."_s);
    MessageSplitter splitter;
    const QStringList pieces = splitter.feed(batch);
    QCOMPARE(pieces.size(), 10000);
    QCOMPARE(TagField(2, pieces.last()), u"9999"_s);

    qsizetype count = 0;
    // The 4,093-character slices fall at uneven offsets inside messages. The tail was 0 after the
    // first pass, so the reused splitter starts clean.
    for (qsizetype at = 0; at < batch.size(); at += 4093)
        count += splitter.feed(batch.mid(at, 4093)).size();
    QCOMPARE(count, 10000);
    QCOMPARE(splitter.tailSize(), 0);
}

void TestProtocol::classifyInbound_data()
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<InboundKind>("kind");

    QTest::newRow("ack 0") << u"^C_ACK[1]0[2]^E"_s << InboundKind::Ack;
    // Field 1 of 1 is what the client's own keep-alive carries, and inbound classification treats
    // it as no match. Only a field 1 of 0 is an acknowledgement.
    QTest::newRow("ack 1 ignored") << u"^C_ACK[1]1[2]^E"_s << InboundKind::Unknown;
    QTest::newRow("ack without field") << u"^C_ACK^E"_s << InboundKind::Unknown;
    // Classification looks at every known name in the piece. A skipped ACK lets a later name
    // decide, while an accepted ACK is decided before later names are checked.
    QTest::newRow("ack 1 falls through") << u"^C_ACK[1]1[2]^C_PozitieGPS^E"_s << InboundKind::PozitieGps;
    QTest::newRow("ack 0 wins over later") << u"^C_ACK[1]0[2]^C_PozitieGPS^E"_s << InboundKind::Ack;
    QTest::newRow("device key") << msg::HardwareKey(u"k"_s) << InboundKind::HardwareKey;
    QTest::newRow("challenge") << msg::Challenge(u"c"_s) << InboundKind::Autentificare;
    QTest::newRow("accepted") << msg::AcceptareAutentificare(u"p"_s) << InboundKind::AcceptareAutentificare;
    QTest::newRow("refused") << msg::EroareAutentificare() << InboundKind::EroareAutentificare;
    QTest::newRow("log-off") << msg::DeconectareServer() << InboundKind::Deconectare;
    QTest::newRow("no order") << msg::NicioComanda() << InboundKind::NicioComanda;
    QTest::newRow("car list") << msg::NumarMasiniList(u"1,2,3,1|"_s) << InboundKind::NumarMasini;
    QTest::newRow("map keys") << msg::RefreshMapKey({}, {}, {}) << InboundKind::RefreshMapKey;
    QTest::newRow("default map") << msg::RefreshMapDef(u"1"_s) << InboundKind::RefreshMapDef;
    QTest::newRow("recovery") << msg::RecuperareComanda({}) << InboundKind::RecuperareComanda;
    QTest::newRow("announcement") << msg::AnuntareTaxi(u"1"_s, {}, false) << InboundKind::AnuntareTaxi;
    QTest::newRow("car state") << msg::StareTaxi(u"1"_s) << InboundKind::StareTaxi;
    QTest::newRow("driver") << msg::MesajTaxiIn(u"t"_s, true) << InboundKind::MesajTaxi;
    QTest::newRow("dispatch") << msg::MesajDispeceratIn(u"t"_s, true) << InboundKind::MesajDispecerat;
    QTest::newRow("car position") << msg::PozitieTaxi(1, 2) << InboundKind::PozitieTaxi;
    QTest::newRow("order state") << msg::StareComanda(u"1"_s, {}, {}) << InboundKind::StareComanda;
    QTest::newRow("position request") << msg::PozitieGps() << InboundKind::PozitieGps;
    QTest::newRow("junk before mark") << u"xx^C_PozitieGPS^E"_s << InboundKind::PozitieGps;
    // The fixed checking order decides, not position in the text: HardwareKey wins although
    // StareComanda comes first.
    QTest::newRow("table order decides") << u"^C_StareComanda[1]1[2]^C_HardwareKey^E"_s << InboundKind::HardwareKey;
    // A name counts only after the ^C_ open mark, and names are case-sensitive.
    QTest::newRow("name without mark") << u"StareComanda[1]1[2]^E"_s << InboundKind::Unknown;
    QTest::newRow("wrong case") << u"^C_ack[1]0[2]^E"_s << InboundKind::Unknown;
    QTest::newRow("unknown name") << u"^C_Necunoscut[1]0[2]^E"_s << InboundKind::Unknown;
    QTest::newRow("empty") << QString() << InboundKind::Unknown;
}

void TestProtocol::classifyInbound()
{
    QFETCH(QString, piece);
    QFETCH(InboundKind, kind);
    QCOMPARE(ClassifyInbound(piece), kind);
}

void TestProtocol::classifyOutbound_data()
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<OutboundKind>("kind");

    QTest::newRow("identification") << msg::CodAutentificare(u"07"_s, {}, {}, {}) << OutboundKind::CodAutentificare;
    QTest::newRow("login answer") << msg::Autentificare({}, {}, {}, {}, {}, {}) << OutboundKind::Autentificare;
    QTest::newRow("recovery") << msg::VerificaRecuperare(u"k"_s) << OutboundKind::VerificaRecuperare;
    QTest::newRow("order check") << msg::VerificaStareComanda(u"k"_s, u"1"_s) << OutboundKind::VerificaStareComanda;
    QTest::newRow("car list") << msg::NumarMasini() << OutboundKind::NumarMasini;
    QTest::newRow("ack") << msg::Ack() << OutboundKind::Ack;
    QTest::newRow("ack of order") << msg::AckOrder(u"k"_s, u"1"_s) << OutboundKind::Ack;
    QTest::newRow("log-off") << msg::Deconectare() << OutboundKind::Deconectare;
    QTest::newRow("gps") << msg::Gps(u"07"_s, 1, 2) << OutboundKind::Gps;
    QTest::newRow("cancel") << msg::RenuntareComanda() << OutboundKind::RenuntareComanda;
    QTest::newRow("withdraw") << msg::RetragereComanda() << OutboundKind::RenuntareComanda;
    QTest::newRow("refuse") << msg::RefuzareTaxi(u"1"_s) << OutboundKind::RefuzareTaxi;
    QTest::newRow("accept") << msg::AcceptareTaxi(u"1"_s) << OutboundKind::AcceptareTaxi;
    QTest::newRow("confirm") << msg::ConfirmareTaxi(u"1"_s) << OutboundKind::ConfirmareTaxi;
    QTest::newRow("close") << msg::AcceptareComanda() << OutboundKind::AcceptareComanda;
    QTest::newRow("car status") << msg::VerificaTaxi(u"1"_s) << OutboundKind::VerificaTaxi;
    QTest::newRow("driver") << msg::MesajTaxi(u"t"_s, u"1"_s) << OutboundKind::MesajTaxi;
    QTest::newRow("dispatch") << msg::MesajDispecerat(u"t"_s, {}, {}, {}, {}) << OutboundKind::MesajDispecerat;
    // Leading line breaks before the mark are tolerated.
    QTest::newRow("junk before mark") << u"\r\n^C_ACK[1]1[2]^E"_s << OutboundKind::Ack;
    // The name must match in full. A longer name that starts with a known one does not count.
    QTest::newRow("longer name is not a prefix") << u"^C_ACKX[1]1[2]^E"_s << OutboundKind::Unknown;
    // Names the server sends are not outbound kinds.
    QTest::newRow("server-side name") << u"^C_AcceptareAutentificare[1]x[2]^E"_s << OutboundKind::Unknown;
    QTest::newRow("wrong case") << u"^C_Gps[1]x[2]^E"_s << OutboundKind::Unknown;
    QTest::newRow("no mark") << u"NumarMasini^E"_s << OutboundKind::Unknown;
    QTest::newRow("mark only") << u"^C_^E"_s << OutboundKind::Unknown;
}

void TestProtocol::classifyOutbound()
{
    QFETCH(QString, piece);
    QFETCH(OutboundKind, kind);
    QCOMPARE(ClassifyOutbound(piece), kind);
}

void TestProtocol::fieldReading_data()
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");

    const QString state = u"^C_StareComanda[1]6[2]12[3]5 min.[4]^E"_s;
    QTest::newRow("state code") << state << 1 << u"6"_s;
    QTest::newRow("state car") << state << 2 << u"12"_s;
    QTest::newRow("state time") << state << 3 << u"5 min."_s;
    // With no closing [2], field 1 reads empty, so TagField needs both surrounding tags.
    QTest::newRow("last field without closing tag") << u"^C_RefreshMapDef[1]2^E"_s << 1 << QString();
    QTest::newRow("empty field") << u"^C_CodAutentificare[1]0[2]07[3][4][5][6]^E"_s << 3 << QString();
}

void TestProtocol::fieldReading()
{
    QFETCH(QString, piece);
    QFETCH(int, field);
    QFETCH(QString, value);
    QCOMPARE(TagField(field, piece), value);
}

void TestProtocol::loginProofs()
{
    // Reference digests computed outside the program.
    QCOMPARE(LoginHash(u"c0ffee"_s, u"0740123456"_s, u"HK1"_s, u"chal"_s), u"4abda59a40c4e6923aba7188c7c1002a"_s);
    QCOMPARE(ServerProof(u"c0ffee"_s, u"HK1"_s, u"chal"_s), u"12f0c323314a1dea95ee7d0c1d6a4011"_s);
    QCOMPARE(MapKeysDigest(u"a"_s, u"b"_s, u"c"_s), u"900150983cd24fb0d6963f7d28e17f72"_s);
    QCOMPARE(AddressPwdCode(u"c0ffee"_s, u"20240101120000000"_s), u"3bae3802f1e69acf17129e64d9397e1e"_s);
}

// The rows pin these parsing rules. Records end in '|', and an unfinished final record is dropped.
// The call sign and state are trimmed, and an empty call sign drops the record. The state must be
// a positive integer. A coordinate of 360 drops the record, and unparsable coordinates or too few
// fields drop it too.
void TestProtocol::carList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("callSigns");

    QTest::newRow("two records") << u"12,45.1,25.2,1|B7,45.3,25.4,2|"_s << QStringList{u"12"_s, u"B7"_s};
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("empty records") << u"||12,45.1,25.2,1|||"_s << QStringList{u"12"_s};
    QTest::newRow("trimmed call sign and state") << u" 12 ,45.1,25.2, 3 |"_s << QStringList{u"12"_s};
    QTest::newRow("empty call sign") << u" ,45.1,25.2,1|"_s << QStringList{};
    QTest::newRow("no position") << u"12,360,25.2,1|13,45.1,360.0,1|"_s << QStringList{};
    QTest::newRow("bad coordinate") << u"12,abc,25.2,1|13,45,1,25.2,1|"_s << QStringList{};
    QTest::newRow("state not positive") << u"12,45.1,25.2,0|13,45.1,25.2,-1|"_s << QStringList{};
    QTest::newRow("state not a number") << u"12,45.1,25.2,x|13,45.1,25.2,|"_s << QStringList{};
    QTest::newRow("too few fields") << u"12,45.1,25.2|13|"_s << QStringList{};
    QTest::newRow("unfinished record") << u"12,45.1,25.2,1|13,45.1,25.2,1"_s << QStringList{u"12"_s};
    QTest::newRow("garbage") << u"\u0000,,,|^E[1],|,|,,,,|\uffff"_s << QStringList{};
}

void TestProtocol::carList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, callSigns);
    QStringList found;
    for (const CarRecord &car : ParseCarList(text))
        found << car.callSign;
    QCOMPARE(found, callSigns);
}

void TestProtocol::carListFormatAndBulk()
{
    // The second call sign holds both separators, which the formatter has to remove.
    const QList<CarRecord> cars{{u"12"_s, 45.64265, 25.58868, 1}, {u"B|7,"_s, -1.5, 2.25, 3}};
    const QString text = FormatCarList(cars);
    // Separators are stripped from the call sign (B|7, becomes B7), coordinates get eight
    // decimals, and every record ends in '|'.
    QCOMPARE(text, u"12,45.64265000,25.58868000,1|B7,-1.50000000,2.25000000,3|"_s);
    const QList<CarRecord> back = ParseCarList(text);
    QCOMPARE(back.size(), 2);
    // The first record compares equal as a whole because its coordinates survive eight decimals
    // exactly.
    QCOMPARE(back.at(0), cars.at(0));
    QCOMPARE(back.at(1).callSign, u"B7"_s);
    QCOMPARE(back.at(1).state, 3);

    // Fifty thousand records, through the whole message and back.
    QList<CarRecord> many;
    for (int i = 0; i < 50000; ++i)
        many.append({QString::number(i), 45.0 + i * 1e-6, 25.0, 1 + i % 3});
    const QString message = msg::NumarMasiniList(FormatCarList(many));
    // Field 1 carries the record count, here 50,000.
    QCOMPARE(TagField(1, message), u"50000"_s);
    const QList<CarRecord> parsed = ParseCarList(TagField(2, message));
    QCOMPARE(parsed.size(), 50000);
    QCOMPARE(parsed.last().callSign, u"49999"_s);
}

// Runs the tests under a core application with no GUI. The moc include below is needed because a
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
