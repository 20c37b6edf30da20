#pragma once

#include <functional>

class ProviderContainer;
class QObject;

// Hands `object` the provider container as soon as it is placed (shown or re-parented) where
// ProviderContainer::of finds one: `attach` runs then, and again only if that container goes and
// another is reached. Views built before they are put in the tree subscribe to their state this way.
void attachWhenContainerReached(QObject *object, std::function<void(ProviderContainer &)> attach);
