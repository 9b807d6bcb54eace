#pragma once
// A window's teardown, begun while the window is still whole. Qt destroys a widget's children in
// QWidget's own destructor, after every class derived from QWidget has been destroyed: the signals
// those children send on their way out (a tab widget's current page changing as its pages go) and
// the events they get would otherwise reach the window's handlers when the window is no longer the
// class they were written for.
class QObject;

// Disconnects every signal of owner's descendants from owner (its slots and the functors whose
// context it is) and removes owner's event filter from each of them. Called first in the
// destructor of a window class; owner's own signals and its connections to outside objects stay.
void DetachFromChildren(QObject &owner);
