#pragma once

class FakeBackend;

// Default answer of "GET /app/version": no update for the running build.
void installAppVersionRoutes(FakeBackend &backend);
