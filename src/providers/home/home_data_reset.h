#pragma once

class ProviderContainer;

// Drops the home screen's data (the feed, the explore sections, the
// conversation list and the notifications) so that each is loaded anew, for
// the user now signed in, when read next.
void dropHomeData(ProviderContainer &container);
