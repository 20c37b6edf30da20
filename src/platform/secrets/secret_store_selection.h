#pragma once

#include "platform/async/clock.h"
#include "platform/secrets/secret_store.h"

#include <chrono>
#include <memory>

// Asks the preferred store (the system keychain) one harmless question and
// answers it when it replies in time, either with a value or with "not found";
// otherwise, when no keyring service answers, the fallback (the owner-only file).
QCoro::Task<std::shared_ptr<SecretStore>> selectSecretStore(std::shared_ptr<SecretStore> preferred,
                                                            std::shared_ptr<SecretStore> fallback,
                                                            std::chrono::milliseconds probeLimit,
                                                            Clock &clock = Clock::system());
