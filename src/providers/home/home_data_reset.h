#pragma once

class ProviderContainer;

// Drops the home screen's data (the feed, the explore sections, the
// conversation list, the notifications and every conversation's messages) so
// that each is loaded anew, for the user now signed in, when read next.
void dropHomeData(ProviderContainer &container);
