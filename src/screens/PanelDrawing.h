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
// What a press of a print button does without a printer: nothing (the button is set to its
// normal, inert state), or the print request that says there is no printer to print on.
enum class NoPrinterPress { kInert, kSaysSo };
// Without a printer a print button takes its "No printer" look (one per layout row) in all its
// states and has no help line; false when the panel has no such button.
bool ShowPrintUnavailable(CSlideOut& panel, int index, const int (&looks)[2], NoPrinterPress press);
// The screen mode's layout row: 0 for 640 x 480, 1 above.
int PanelLayoutRow();
