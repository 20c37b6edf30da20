#pragma once

class ProviderContainer;

// A session starts: drops the home screen's data (the feed, the explore
// sections, the conversation list, the notifications and every conversation's
// messages) so that each is loaded anew, for the user now signed in, when read
// next; then the messages that user typed in an earlier run and never sent go
// out through the fresh message state. Once per session start: state read
// before it (the navigation's unread badge) is dropped with it, and resuming
// there would hand the messages to send queues that are about to go.
void renewHomeData(ProviderContainer &container);
