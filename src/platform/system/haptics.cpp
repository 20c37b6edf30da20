/*
 * The body is empty, so every kind is accepted and ignored.
 */
#include "platform/system/haptics.h"

void hapticFeedback(HapticKind) {}
