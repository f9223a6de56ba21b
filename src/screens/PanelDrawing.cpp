/*
 * Small helpers that load a bitmap just for one call and copy it into a panel's overlay, find a
 * panel's controls by kind, and restyle its buttons and text boxes. The helpers keep no state
 * between calls. PanelLayoutRow turns the screen resolution into the index 0 or 1 by which callers
 * pick from their two-row tables.
 */
#include "screens/PanelDrawing.h"

#include "app/ScreenMode.h"
#include "assets/Bitmap.h"
#include "ui/Control.h"
#include "ui/SlideOut.h"
#include "ui/TextControls.h"
#include "ui/UiHost.h"

bool DrawPanelBitmap(CSlideOut& panel, int bitmapId, int x, int y, const pf::Rect* source) {
    CCompoundOverlay* overlay = panel.GetOverlay();
    if (!overlay || bitmapId <= 0) return false;
    std::unique_ptr<CBitmap> bitmap = LoadUiBitmap(bitmapId);
    if (!bitmap) return false;
    return overlay->BlitInto(x, y, bitmap->GetSurface(), true, source);
}

bool GetPanelBitmapSize(int bitmapId, int& width, int& height) {
    std::unique_ptr<CBitmap> bitmap = bitmapId > 0 ? LoadUiBitmap(bitmapId) : nullptr;
    if (!bitmap) return false;
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
    return true;
}

CPushButton* PanelButton(CSlideOut& panel, int index) {
    // Null when the control at the index is missing or of another kind, so callers test the result
    // before use.
    return dynamic_cast<CPushButton*>(panel.GetControl(index));
}

CTextBoxControl* PanelTextBox(CSlideOut& panel, int index) {
    return dynamic_cast<CTextBoxControl*>(panel.GetControl(index));
}

void SetButtonLooks(CPushButton& button, int active, int press1, int press2, int normal) {
    button.SetActiveBitmap(active);
    button.SetPressBitmap1(press1);
    button.SetPressBitmap2(press2);
    if (normal) button.SetNormalBitmap(normal);
}

bool ShowPrintUnavailable(CSlideOut& panel, int index, const int (&looks)[2], NoPrinterPress press) {
    CPushButton* print = PanelButton(panel, index);
    if (!print) return false;
    const int look = looks[PanelLayoutRow()];
    SetButtonLooks(*print, look, look, look, look);
    print->SetHelpSpeech(-1);
    if (press == NoPrinterPress::kInert) print->SetNormal();
    print->Draw(false);
    return true;
}

void SetPanelText(CSlideOut& panel, int index, int textId, uint32_t colour) {
    CTextBoxControl* box = PanelTextBox(panel, index);
    if (!box) return;
    // Stays 0 if the panel data supplies no value for this control.
    int32_t background = 0;
    UiHost().GetDataInt(panel.GetId(), 123, background, index);
    box->SetColours(colour, uint32_t(background));
    // A negative id is the way to empty a box; the redraw below follows in both cases.
    if (textId < 0)
        box->ClearText();
    else
        box->SetText(textId);
    box->Draw(true);
}

int PanelLayoutRow() { return UiHost().GetResolution() >= kScreen800 ? 1 : 0; }
