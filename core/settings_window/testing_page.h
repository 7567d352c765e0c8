/*
 * Stores the geometry and control states of the page as one plain value, without behaviour of its
 * own. The layout function fills it from the console view, the scroll offset and a text measurer;
 * hit testing then looks up points in the same record, so what can be clicked matches what was
 * last laid out. The id comments beside the controls tie each field to the id its commands arrive
 * with.
 */
#pragma once
// The layout record of page 3, Testing (service console, check-result
// panel). Rebuilt whole on every layout pass from the window state; nothing
// in it survives a pass.

#include <vector>

#include "core/settings_window/control_layout.h"

namespace zlv::settingswin {

struct TestingPageLayout {
    RectF statusRect;
    RectF deviceCardRect, shiftCardRect, operatorCardRect;
    RectF formColumnRect, receiptColumnRect;
    RectF saleHeadingRect, textHeadingRect, correctionHeadingRect, paymentHeadingRect, receiptHeadingRect;
    RectF quantityCaptionRect, departmentCaptionRect, vatCaptionRect, unitCaptionRect;
    RectF correctionTypeCaptionRect, correctionValueCaptionRect, correctionModeCaptionRect;
    RectF adjustmentHeadingRect;
    RectF adjustmentTypeCaptionRect, adjustmentValueCaptionRect, adjustmentModeCaptionRect;
    ControlLayout nameField, priceField, quantityField, departmentField;  // 41..44
    ControlLayout vatBox, unitBox;                                        // 50, 51
    ControlLayout textField, correctionValueField, adjustmentValueField;  // 45, 48, 49
    ControlLayout correctionTypeBox, correctionModeBox;                   // 52, 53
    ControlLayout adjustmentTypeBox, adjustmentModeBox;                   // 55, 56
    ControlLayout sellButton, applyButton, onReceiptButton;               // 22, 23, 24
    ControlLayout closeButton, voidButton, cashInButton, cashOutButton;   // 26..29
    ControlLayout payCashButton, payCardButton;                           // 30, 31
    ControlLayout checkButton, xReportButton, zReportButton;              // 33, 38, 39
    RectF cashHeadingRect;
    ControlLayout cashAmountField;  // 46
    RectF cashOnHandRect, sellHintRect, cashHintRect, paymentHintRect, textHintRect, receiptHintRect,
        correctionHintRect, vatHintRect;
    RectF receiptBoxRect;
    ControlLayout paymentAmountField;  // 47
    RectF logBlockRect, logTitleRect;
    // A vector because the number of rectangles is known only at run time.
    std::vector<RectF> logEntryRects;
    RectF contentRect;
    RectF scrollTrackRect, scrollThumbRect;
    // With these defaults a record not yet laid out has nothing to scroll and no scrollbar.
    float contentHeight = 0;  // for scrolling
    float maxScroll = 0;
    bool scrollbarVisible = false;

    // Compares member by member, floats exactly and the log rectangles by count and content. A
    // member type without its own equality would make this operator unusable.
    bool operator==(const TestingPageLayout&) const = default;
};

}  // namespace zlv::settingswin
