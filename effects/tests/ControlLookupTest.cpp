// Controls found by id are remembered per root: what is remembered must never outlive the
// control, its place under the root or its id.
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "Controls.h"

namespace {

QWidget* WithId(QWidget* parent, int id) {
    auto* widget = new QWidget(parent);
    widget->setProperty(kControlIdProperty, id);
    return widget;
}

TEST(ControlLookup, RememberedControlsFollowDeletionMovesAndNewIds) {
    QWidget root, elsewhere;
    QWidget* group = WithId(&root, 1);
    QWidget* first = WithId(group, 7);
    WithId(&root, 7);  // later in the walk: the first one wins
    EXPECT_EQ(FindControlById(&root, 7), first);
    EXPECT_EQ(FindControlById(&root, 1), group);
    EXPECT_EQ(FindControlById(&root, 99), nullptr);

    first->setProperty(kControlIdProperty, 8);  // renumbered: found under its new id only
    EXPECT_NE(FindControlById(&root, 7), first);
    EXPECT_EQ(FindControlById(&root, 8), first);

    first->setParent(&elsewhere);  // moved out of the root
    EXPECT_EQ(FindControlById(&root, 8), nullptr);
    EXPECT_EQ(FindControlById(&elsewhere, 8), first);

    delete first;  // gone: a new control with the id is found instead
    QWidget* second = WithId(&root, 8);
    EXPECT_EQ(FindControlById(&root, 8), second);
    EXPECT_EQ(FindControlById(&elsewhere, 8), nullptr);
}

}  // namespace
