#pragma once

#include <QPointer>

#include <qcorotask.h>

class DataLayer;
class ProviderContainer;

// At the start of a session: every conversation holding messages the user
// typed in an earlier run and never sent gets its message state, which hands
// them to its send queue. They go out once the channel is up, whether or not
// their chat is opened.
QCoro::Task<> resumeUnsentMessages(QPointer<ProviderContainer> container, QPointer<DataLayer> data,
                                   qint64 currentUserId);
