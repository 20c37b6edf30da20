/*
 * Picks a store by awaiting one read under a time limit: a completed read selects the preferred
 * store, an exception the fallback.
 */
#include "platform/secrets/secret_store_selection.h"

#include "platform/async/task_helpers.h"
#include "platform/log/exception_description.h"
#include "platform/log/log.h"

namespace {

const QString selectionTag = QStringLiteral("Secrets");
const QString kProbeKey = QStringLiteral("__secret_store_probe");

} // namespace

QCoro::Task<std::shared_ptr<SecretStore>> selectSecretStore(std::shared_ptr<SecretStore> preferred,
                                                            std::shared_ptr<SecretStore> fallback,
                                                            std::chrono::milliseconds probeLimit, Clock &clock)
{
    try {
        // The value read is discarded; a missing key gives nullopt rather than an exception, so it
        // still counts as an answer.
        co_await withTimeout(preferred->read(kProbeKey), probeLimit, QStringLiteral("secret store probe"), clock);
        co_return preferred;
    } catch (...) {
        // The exception text is taken inside the handler, while the exception is still current.
        logLine(selectionTag, preferred->backendName() + QStringLiteral(" unavailable (") + currentExceptionText()
                                  + QStringLiteral("); secrets go to the ") + fallback->backendName()
                                  + QStringLiteral(" store"));
    }
    co_return fallback;
}
