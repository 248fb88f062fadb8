#pragma once
// A frame that adds rows deep in a panel paints once, with its layout settled. Qt shows a
// widget added to a shown layout at the next round of posted events, and a widget's new
// size reaches its parent's layout as a request posted for the round after: a row added
// four levels down takes four rounds, and the window paints the half-done layout of each
// (a card squeezed below its height, the column below it moved up and back).
#include <QWidget>

class QLayout;

namespace kit {

// Shows now the widgets of `layout` that its shown parent would show at the next round.
void showAdded(QLayout *layout);
// Lays out now, round by round, what the posted layout requests ask for, up to the window.
void settleLayouts();

}  // namespace kit
