#pragma once
// Drawing helpers of the panels that paint fixed pictures into their own overlay: a bitmap asset
// drawn colour-keyed at picture coordinates (and freed again), and a panel's controls by kind.
#include "platform/ddraw.h"

class CSlideOut;
class CPushButton;
class CTextBoxControl;

// Draws the bitmap (or the part of it in source) keyed at (x, y) of the panel's picture; false
// when the panel has no overlay or the bitmap is missing.
bool DrawPanelBitmap(CSlideOut& panel, int bitmapId, int x, int y, const pf::Rect* source = nullptr);
// The width and height of a bitmap asset; false when it is missing.
bool GetPanelBitmapSize(int bitmapId, int& width, int& height);
CPushButton* PanelButton(CSlideOut& panel, int index);
CTextBoxControl* PanelTextBox(CSlideOut& panel, int index);
// Gives a button its three looks (active, first and second press) and, when normal is not 0,
// its normal look.
void SetButtonLooks(CPushButton& button, int active, int press1, int press2, int normal = 0);
// A text box's text in a colour (0x00BBGGRR) on the background its panel data gives it.
void SetPanelText(CSlideOut& panel, int index, int textId, uint32_t colour);
// The screen mode's layout row: 0 for 640 x 480, 1 above.
// Without a printer a print button takes its "No printer" look (one per layout row) in all its
// states, and pressing it speaks nothing; false when the panel has no such button.
bool ShowPrintUnavailable(CSlideOut& panel, int index, const int (&looks)[2]);
int PanelLayoutRow();
