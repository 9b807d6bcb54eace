#pragma once
// A tab control as high as the page it shows, never lower than a design's height: a strip of
// tabs whose pages differ in height neither leaves empty space under a short page nor squashes
// the controls of a tall one. Follows the page chosen and every change of a page's layout; the
// pages are those the control holds when this is called.
class QTabWidget;

void FitTabsToPageShown(QTabWidget *tabs, int least = 0);
