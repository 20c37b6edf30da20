#pragma once

class ProviderContainer;

// Drops the home screen's feed, explore, conversation and notification state
// and builds it anew, so each starts loading for the session that has just
// been confirmed.
void warmHomeProviders(ProviderContainer &container);
