#include "providers/blocking/block_cleanup_hooks.h"

// The timeline, the comment sections, the conversation list and the message
// state register their steps here as each of them lands.
const Provider<BlockCleanupHooks> blockCleanupHooksProvider([](Ref &) { return BlockCleanupHooks{}; });
