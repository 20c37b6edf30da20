#pragma once

// Whether the machine reaches a network, as the system reports it.
enum class NetworkReachability { Unknown, Disconnected, Local, Site, Online };
