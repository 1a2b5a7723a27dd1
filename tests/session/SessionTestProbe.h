#pragma once

#include "session/DispatchSession.h"

namespace taxi {

// Reaches the session's records the way a worker's hand-off would: tests mark workers as
// started, empty send queues and put the records into the states they need.
struct SessionTestProbe {
    static SessionState &state(DispatchSession &session) { return session.records(); }
};

} // namespace taxi
