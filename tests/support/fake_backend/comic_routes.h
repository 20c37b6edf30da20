#pragma once

class FakeBackend;

// Default answers of the "/comic" endpoints: two cities, one page of two
// events (event 7 in detail), empty comment lists, and writes that succeed.
void installComicRoutes(FakeBackend &backend);
