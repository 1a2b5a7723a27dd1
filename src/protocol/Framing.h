#pragma once

#include <QString>
#include <QStringList>

namespace taxi {

// Cuts the text received on one connection into message pieces. A piece runs from the end of
// the previous piece up to and including the next "^E". Text after the last "^E" is kept and
// put in front of the next received text, so a message that arrives in several reads is
// mended instead of lost.
//
// The kept tail is bounded: a peer that never sends "^E" cannot make it grow past MaxTail
// characters. When it would, the tail is discarded together with the rest of that oversized
// message (everything up to and including its "^E" when it finally comes).
//
// Work per feed is linear in the received text plus the tail left over, so thousands of
// messages in one read or one very long field cost no more than their size.
class MessageSplitter
{
public:
    static constexpr qsizetype MaxTail = 1024 * 1024;

    [[nodiscard]] QStringList feed(const QString &received);
    // The connection dropped: forget the tail.
    void clear();
    [[nodiscard]] qsizetype tailSize() const { return m_tail.size(); }
    // True while the remainder of a discarded oversized message is being skipped.
    [[nodiscard]] bool isSkipping() const { return m_skipping; }
    // True while part of a message is held: a kept tail or an oversized message being skipped.
    [[nodiscard]] bool holdsPartial() const { return m_skipping || !m_tail.isEmpty(); }

    // The complete pieces of one text; whatever follows the last "^E" is dropped.
    [[nodiscard]] static QStringList splitComplete(const QString &text);

private:
    QString m_tail;
    bool m_skipping = false;
};

// Messages a server sends, in the order in which a piece is classified.
enum class InboundKind {
    Unknown = 0,
    Ack = 1,
    HardwareKey,
    Autentificare,
    AcceptareAutentificare,
    EroareAutentificare,
    Deconectare,
    NicioComanda,
    NumarMasini,
    RefreshMapKey,
    RefreshMapDef,
    RecuperareComanda,
    AnuntareTaxi,
    StareTaxi,
    MesajTaxi,
    MesajDispecerat,
    PozitieTaxi,
    StareComanda,
    PozitieGps,
};

// The first inbound name, in the order above, that occurs anywhere in the piece ("^C_" mark
// included, so junk before the mark does not matter). An ACK counts only when its field 1 is
// "0"; any other ACK falls through to the later names and is Unknown when none occurs.
[[nodiscard]] InboundKind ClassifyInbound(const QString &piece);

// Messages a client sends.
enum class OutboundKind {
    Unknown = 0,
    CodAutentificare,
    Autentificare,
    VerificaRecuperare,
    VerificaStareComanda,
    NumarMasini,
    Ack,
    Deconectare,
    Gps,
    ComandaAdresa,
    RenuntareComanda, // cancel, and with field 1 "1" withdraw
    RefuzareTaxi,
    AcceptareTaxi,
    ConfirmareTaxi,
    AcceptareComanda,
    VerificaTaxi,
    MesajTaxi,
    MesajDispecerat,
};

// The name that follows the first "^C_" of the piece, up to the first "[" or "^" (empty when
// the piece has no "^C_").
[[nodiscard]] QString MessageName(const QString &piece);

// Classifies by MessageName, compared exactly (case-sensitive): "^C_Autentificare[" is
// Autentificare, "^C_AcceptareAutentificare[" is not.
[[nodiscard]] OutboundKind ClassifyOutbound(const QString &piece);

} // namespace taxi
