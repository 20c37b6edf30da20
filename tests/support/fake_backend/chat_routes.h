#pragma once

class FakeBackend;

// Default answers for private conversations over REST.
void installChatRoutes(FakeBackend &backend);
