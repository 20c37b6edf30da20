#pragma once

// Sends every record of the named loggers, at every level, to the console,
// and the toolkit's own messages along with them.
void installConsoleLogging();
