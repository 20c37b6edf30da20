#pragma once

class ProviderContainer;

// At the start of a session, once its conversation and message state are
// fresh: every conversation holding messages the signed-in user typed in an
// earlier run and never sent gets its message state, which hands them to its
// send queue. They go out once the channel is up, whether or not their chat is
// opened. Nothing without a data layer or a signed-in user.
void resumeUnsentMessages(ProviderContainer &container);
