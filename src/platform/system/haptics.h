#pragma once

enum class HapticKind { lightImpact, mediumImpact, heavyImpact, selectionClick };

// Desktops have no haptic actuator: callers ask for feedback where a phone
// would give it, and nothing happens.
void hapticFeedback(HapticKind kind);
