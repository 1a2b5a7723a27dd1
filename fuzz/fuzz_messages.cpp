// Every message builder with a hostile value: the message stays one message of its own kind,
// and the value reads back as its safe form.
#include "FuzzSupport.h"
#include "protocol/Framing.h"
#include "protocol/Messages.h"

using namespace taxi;

namespace {

// Passes only when the built message frames as exactly one complete piece identical to itself, so
// a hostile value can neither split it nor run into a following message. Unknown for either kind
// skips that classifier, for messages that are only checked in one direction.
void checkOne(const QString &message, OutboundKind outbound, InboundKind inbound)
{
    const QStringList pieces = MessageSplitter::splitComplete(message);
    TAXI_FUZZ_CHECK(pieces.size() == 1);
    TAXI_FUZZ_CHECK(pieces.first() == message);
    if (outbound != OutboundKind::Unknown)
        TAXI_FUZZ_CHECK(ClassifyOutbound(message) == outbound);
    if (inbound != InboundKind::Unknown)
        TAXI_FUZZ_CHECK(ClassifyInbound(message) == inbound);
}

} // namespace

// One fuzz input becomes a single value v that fills every field of every builder. SafeValue is
// checked first, because the order round trip at the end compares against its result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString v = fuzz::Text(data, size);
    const QString safe = msg::SafeValue(v);
    // Sanitising must be idempotent: a value already in its safe form passes through unchanged, so
    // fields parsed back can be compared with safe directly.
    TAXI_FUZZ_CHECK(msg::SafeValue(safe) == safe);
    // The safe form may hold neither "^E" nor "^C_" anywhere.
    TAXI_FUZZ_CHECK(!safe.contains(u"^E") && !safe.contains(u"^C_"));

    using O = OutboundKind;
    using I = InboundKind;
    checkOne(msg::CodAutentificare(v, v, v, v), O::CodAutentificare, I::Unknown);
    checkOne(msg::Autentificare(v, v, v, v, v, v), O::Autentificare, I::Autentificare);
    checkOne(msg::VerificaRecuperare(v), O::VerificaRecuperare, I::Unknown);
    checkOne(msg::VerificaStareComanda(v, v), O::VerificaStareComanda, I::Unknown);
    checkOne(msg::AckOrder(v, v), O::Ack, I::Unknown);
    checkOne(msg::Gps(v, 45.5, 25.5), O::Gps, I::Unknown);
    checkOne(msg::RefuzareTaxi(v), O::RefuzareTaxi, I::Unknown);
    checkOne(msg::AcceptareTaxi(v), O::AcceptareTaxi, I::Unknown);
    checkOne(msg::ConfirmareTaxi(v), O::ConfirmareTaxi, I::Unknown);
    checkOne(msg::VerificaTaxi(v), O::VerificaTaxi, I::Unknown);
    checkOne(msg::MesajTaxi(v, v), O::MesajTaxi, I::MesajTaxi);
    checkOne(msg::MesajDispecerat(v, v, v, v, v), O::MesajDispecerat, I::MesajDispecerat);
    checkOne(msg::HardwareKey(v), O::Unknown, I::HardwareKey);
    // Challenge has no kind of its own here; its message must classify as Autentificare in both
    // directions.
    checkOne(msg::Challenge(v), O::Autentificare, I::Autentificare);
    checkOne(msg::AcceptareAutentificare(v), O::Unknown, I::AcceptareAutentificare);
    checkOne(msg::NumarMasiniList(v), O::NumarMasini, I::NumarMasini);
    checkOne(msg::RefreshMapKey(v, v, v), O::Unknown, I::RefreshMapKey);
    checkOne(msg::RefreshMapDef(v), O::Unknown, I::RefreshMapDef);
    checkOne(msg::AnuntareTaxi(v, v, false), O::Unknown, I::AnuntareTaxi);
    checkOne(msg::StareTaxi(v), O::Unknown, I::StareTaxi);
    checkOne(msg::MesajTaxiIn(v, true), O::MesajTaxi, I::MesajTaxi);
    checkOne(msg::MesajDispeceratIn(v, false), O::MesajDispecerat, I::MesajDispecerat);
    checkOne(msg::StareComanda(v, v, v), O::Unknown, I::StareComanda);

    // Only street and car carry the hostile value; the other recovery fields keep their defaults.
    msg::RecoveryFields recovery;
    recovery.street = v;
    recovery.car = v;
    checkOne(msg::RecuperareComanda(recovery), O::Unknown, I::RecuperareComanda);

    // An order carries every value through unchanged in its safe form.
    msg::OrderFields order;
    // Field numbers run from 1 to FieldCount inclusive, not from 0.
    for (int n = 1; n <= msg::OrderFields::FieldCount; ++n)
        order.setField(n, v);
    const QString sent = msg::ComandaAdresa(order);
    checkOne(sent, O::ComandaAdresa, I::Unknown);
    // Every parsed field must equal safe, not v, because the builder stores each value in its safe
    // form.
    const msg::OrderFields received = msg::ParseComandaAdresa(sent);
    for (int n = 1; n <= msg::OrderFields::FieldCount; ++n)
        TAXI_FUZZ_CHECK(received.field(n) == safe);
    return 0;
}
