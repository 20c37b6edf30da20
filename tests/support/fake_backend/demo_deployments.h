#pragma once

class FakeBackend;

// The release console's side of the backend, for builds that switch the
// console on: the demo account may deploy and configure; two packages, a few
// jobs with their logs (one waiting for approval), and the run configuration,
// kept while the backend runs. Creating, approving and cancelling jobs and
// saving the configuration change what the console reads back.
void installDemoDeployments(FakeBackend &backend);
