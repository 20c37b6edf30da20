/*
 * Holds the one installed sound as a plain pointer and falls back to a silent object while it is
 * null, so callers can start a sound unchecked.
 */
#include "services/chat/send_sound.h"

#include "platform/async/task_helpers.h"

namespace {

class SilentSendSound final : public SendSound {
public:
    QCoro::Task<> playSendSound() override { co_return; }
};

SilentSendSound silence;
SendSound *installed = nullptr;

} // namespace

SendSound &SendSound::current()
{
    return installed ? *installed : static_cast<SendSound &>(silence);
}

void SendSound::install(SendSound *sound)
{
    installed = sound;
}

void SendSound::start()
{
    startDetached(current().playSendSound(), QStringLiteral("SendSound"));
}
