#pragma once
// The Direct2D / DirectWrite drawing resources of one window, behind the
// portable ui::Canvas and ui::TextMeasurer.
//
// One renderer per window: the two factories, the window render target, one
// solid-colour brush recoloured for every call, a round-cap stroke style and
// the text formats, created once per distinct ui::TextFormat. A paint is
//     if (renderer.beginDraw()) { paintSomething(renderer, ...); renderer.endDraw(); }
// beginDraw creates the target (and the Direct2D factory, when a hidden
// window gave it up) on demand and sets its DPI from the window, so all
// drawing is in DIPs; endDraw discards the target and brush when the
// device was lost (D2DERR_RECREATE_TARGET) and the next beginDraw makes new
// ones.

#include <windows.h>

#include <d2d1.h>
#include <dwrite.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/canvas.h"

namespace zlv::win32 {

// The window's DPI / 96 (GetDpiForWindow when the system has it), else 1.
float windowDpiScale(HWND window);

class D2dWindowRenderer final : public ui::Canvas, public ui::TextMeasurer {
public:
    D2dWindowRenderer() = default;
    ~D2dWindowRenderer() override;
    D2dWindowRenderer(const D2dWindowRenderer&) = delete;
    D2dWindowRenderer& operator=(const D2dWindowRenderer&) = delete;

    // Stores the window, creates the factories and the target. False when a
    // factory cannot be created or the target cannot (yet).
    bool init(HWND window);
    // Stores the window and creates the factories and text formats, but no
    // render target: the first beginDraw makes one. For a window that may
    // stay hidden: the target brings in the graphics device and its driver,
    // which a window that never paints does not need. False when a factory
    // cannot be created.
    bool initFactories(HWND window);
    bool ensureTarget();
    void discardTarget();
    // For a window out of sight: the target, and the Direct2D factory with
    // what it made (the factory may keep the graphics device it drew with).
    // The DirectWrite factory and the text formats stay, so the window still
    // measures text; the next beginDraw makes a new factory and target.
    void releaseGraphicsDevice();
    void releaseDeviceResources();
    void resize(std::uint32_t widthPx, std::uint32_t heightPx);
    bool beginDraw();
    // Pops what the painter left pushed, ends drawing; D2DERR_RECREATE_TARGET
    // discards the target. E_FAIL without a target.
    HRESULT endDraw();

    bool hasTarget() const { return target_ != nullptr; }
    // How many render targets were discarded (lost device or hidden window).
    int targetsDiscarded() const { return targetsDiscarded_; }
    bool hasFactories() const { return d2dFactory_ != nullptr && dwriteFactory_ != nullptr; }
    bool hasTextFactory() const { return dwriteFactory_ != nullptr; }
    HWND window() const { return window_; }
    // Test seam: the next endDraw reports `hr` as if EndDraw had returned it.
    void injectEndDrawResult(HRESULT hr) { injectedEndDraw_ = hr; }
    // How many render targets were created (a test sees a recreation).
    int targetsCreated() const { return targetsCreated_; }

    // ui::Canvas
    float dpiScale() const override { return scale_; }
    float width() const override { return widthDip_; }
    float height() const override { return heightDip_; }
    void clear(ui::Color colour) override;
    void fillRect(const ui::RectF& rect, ui::Color colour) override;
    void strokeRect(const ui::RectF& rect, ui::Color colour, float strokeWidth) override;
    void fillRoundedRect(const ui::RectF& rect, float rx, float ry, ui::Color colour) override;
    void strokeRoundedRect(const ui::RectF& rect, float rx, float ry, ui::Color colour, float strokeWidth) override;
    void fillEllipse(ui::PointF centre, float rx, float ry, ui::Color colour) override;
    void drawLine(ui::PointF from, ui::PointF to, ui::Color colour, float strokeWidth, ui::LineCap cap) override;
    void strokePath(const ui::Path& path, ui::Color colour, float strokeWidth, ui::LineCap cap) override;
    void drawText(std::u16string_view text, const ui::TextFormat& format, const ui::RectF& rect, ui::Color colour,
                  const ui::TextStyle& style) override;
    void drawStyledText(std::u16string_view text, const ui::TextFormat& format, const ui::RectF& rect, ui::Color colour,
                        const ui::TextStyle& style, const std::vector<ui::TextRun>& runs) override;
    void pushClip(const ui::RectF& rect) override;
    void popClip() override;
    void pushScale(float scaleX, float scaleY, ui::PointF origin) override;
    void popTransform() override;
    const ui::TextMeasurer& measurer() const override { return *this; }

    // ui::TextMeasurer: DirectWrite layouts; the estimate without a factory.
    float textWidth(std::u16string_view text, float fontSizeDip, bool bold) const override;
    float wrappedTextHeight(std::u16string_view text, const ui::TextFormat& format, float maxWidth, float maxHeight,
                            const ui::TextStyle& style) const override;

private:
    bool ready() const { return target_ != nullptr && brush_ != nullptr; }
    bool createD2dFactory();
    ID2D1SolidColorBrush* brush(ui::Color colour);
    ID2D1StrokeStyle* roundStroke();
    IDWriteTextFormat* format(const ui::TextFormat& format) const;
    void applyStyle(IDWriteTextFormat* f, const ui::TextStyle& style) const;
    IDWriteTextLayout* layout(std::u16string_view text, const ui::TextFormat& format, float w, float h,
                              const ui::TextStyle& style) const;
    ID2D1PathGeometry* geometry(const ui::Path& path);

    HWND window_ = nullptr;
    ID2D1Factory* d2dFactory_ = nullptr;
    IDWriteFactory* dwriteFactory_ = nullptr;
    ID2D1HwndRenderTarget* target_ = nullptr;
    ID2D1SolidColorBrush* brush_ = nullptr;
    ID2D1StrokeStyle* roundStroke_ = nullptr;
    mutable std::vector<std::pair<ui::TextFormat, IDWriteTextFormat*>> formats_;
    float scale_ = 1.0f;
    float widthDip_ = 0, heightDip_ = 0;
    int clipDepth_ = 0;
    std::vector<D2D1_MATRIX_3X2_F> transforms_;
    HRESULT injectedEndDraw_ = S_OK;
    int targetsCreated_ = 0;
    int targetsDiscarded_ = 0;
    ui::EstimatingTextMeasurer estimate_;
};

// UTF-16 for Win32 calls.
inline const wchar_t* wide(std::u16string_view s) { return reinterpret_cast<const wchar_t*>(s.data()); }

}  // namespace zlv::win32
