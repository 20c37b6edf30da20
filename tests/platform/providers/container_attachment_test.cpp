/*
 * Checks when a view is handed the ProviderContainer it reaches through its parents. Moving the
 * view under a container's root triggers the callback, and a move to another root does so again
 * only if the earlier container has been destroyed.
 */
#include "platform/providers/container_attachment.h"
#include "platform/providers/provider_container.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ContainerAttachmentTest, AViewIsHandedTheContainerItReachesOnceAndAgainOnlyAfterThatOneWent)
{
    QWidget firstRoot;
    auto firstContainer = std::make_unique<ProviderContainer>();
    firstContainer->attachTo(&firstRoot);
    QWidget secondRoot;
    ProviderContainer secondContainer;
    secondContainer.attachTo(&secondRoot);

    QList<ProviderContainer *> handed;
    auto *view = new QWidget;
    attachWhenContainerReached(view, [&handed](ProviderContainer &container) { handed.append(&container); });

    view->show();
    view->hide();
    EXPECT_TRUE(handed.isEmpty()) << "shown outside any tree: no container to hand over";

    view->setParent(&firstRoot);
    ASSERT_EQ(handed, QList<ProviderContainer *>{firstContainer.get()});

    firstRoot.show();
    view->setParent(&secondRoot);
    EXPECT_EQ(handed.size(), 1) << "the container it has is still there: no second subscription";

    view->setParent(&firstRoot);
    // The container ends while its root widget lives on, so the view still has its parent but no
    // container; the next move therefore hands over the second.
    firstContainer.reset();
    view->setParent(&secondRoot);
    EXPECT_EQ(handed, (QList<ProviderContainer *>{handed.first(), &secondContainer}));
}

} // namespace
