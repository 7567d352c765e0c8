/*
 * Draws one window through Direct2D and lays out and measures its text through DirectWrite. A
 * paint runs from beginDraw, which makes or reuses the target, through the drawing calls to
 * endDraw, which unwinds leftover clips and drops a lost target. Text goes through a cache of
 * shared formats that are restyled before each use, then is drawn directly or through a temporary
 * layout. Resources have two lifetimes: target and brush come and go with the device, while
 * factories, formats and the stroke style outlive them. Measuring needs just the DirectWrite
 * factory, so it works without a target.
 */
#include "app/win32/d2d_renderer.h"

#include <mutex>

namespace zlv::win32 {
namespace {

// Takes the pointer by reference so that the caller's own copy becomes null. The members double as
// "does it exist" flags, so a second release does nothing and the ensure and create methods know
// to make a new object.
template <typename T>
void release(T*& p) {
    if (p != nullptr) {
        p->Release();
        p = nullptr;
    }
}

D2D1_COLOR_F toD2d(ui::Color c) { return {c.r, c.g, c.b, c.a}; }
D2D1_RECT_F toD2d(const ui::RectF& r) { return {r.left, r.top, r.right, r.bottom}; }
D2D1_POINT_2F toD2d(ui::PointF p) { return {p.x, p.y}; }

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

// Hands the caller one reference, or null when neither family gives a format. The second family is
// tried only if the creation call for the first fails.
IDWriteTextFormat* createUiTextFormat(IDWriteFactory* factory, const ui::TextFormat& f) {
    const DWRITE_FONT_WEIGHT weight = static_cast<DWRITE_FONT_WEIGHT>(f.weight);
    const DWRITE_FONT_STYLE style = f.italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL;
    const wchar_t* families[2] = {L"Segoe UI Variable", L"Segoe UI"};
    // Both slots get the same name, so the loop below needs no separate path for monospace.
    if (f.family == ui::FontFamily::Monospace) families[0] = families[1] = L"Consolas";
    IDWriteTextFormat* out = nullptr;
    for (const wchar_t* family : families) {
        if (SUCCEEDED(factory->CreateTextFormat(family, nullptr, weight, style, DWRITE_FONT_STRETCH_NORMAL, f.sizeDip,
                                                L"", &out)) &&
            out != nullptr) {
            out->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
            return out;
        }
        out = nullptr;
    }
    return nullptr;
}

}  // namespace

// The function is looked up at run time because older Windows versions lack it, and a direct
// import would keep the program from starting there. The lookup happens once per process. A DPI of
// 144 gives 144 / 96 = 1.5; a null window, a zero DPI or a missing function gives 1.
float windowDpiScale(HWND window) {
    static std::once_flag once;
    static GetDpiForWindowFn getDpiForWindow = nullptr;
    std::call_once(once, [] {
        if (HMODULE user32 = ::GetModuleHandleW(L"user32.dll")) {
            getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
                reinterpret_cast<void*>(::GetProcAddress(user32, "GetDpiForWindow")));
        }
    });
    if (getDpiForWindow != nullptr && window != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi != 0) return static_cast<float>(dpi) / 96.0f;
    }
    return 1.0f;
}

D2dWindowRenderer::~D2dWindowRenderer() { releaseDeviceResources(); }

// The order matters: ensureTarget needs the window and the factories that initFactories stores.
bool D2dWindowRenderer::init(HWND window) { return initFactories(window) && ensureTarget(); }

// Does nothing when the factory exists, so both initFactories and ensureTarget can call it. The
// single-threaded kind does no locking of its own: the factory and the objects made from it must
// be used by one thread at a time.
bool D2dWindowRenderer::createD2dFactory() {
    if (d2dFactory_ != nullptr) return true;
    if (FAILED(::D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                   reinterpret_cast<void**>(&d2dFactory_)))) {
        d2dFactory_ = nullptr;
        return false;
    }
    return true;
}

bool D2dWindowRenderer::initFactories(HWND window) {
    // Stored before anything can fail. A target that already exists stays bound to the window it
    // was made for.
    window_ = window;
    if (!createD2dFactory()) return false;
    // The formats are made only together with a new DirectWrite factory, so a repeated call keeps
    // the cache. A format that cannot be made does not fail this method.
    if (dwriteFactory_ == nullptr) {
        if (FAILED(::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                         reinterpret_cast<IUnknown**>(&dwriteFactory_)))) {
            dwriteFactory_ = nullptr;
            return false;
        }
        // The three formats every window draws with, made up front.
        for (const auto& f : {ui::kBodyFormat, ui::kBodySemiboldFormat, ui::kHeadingFormat}) format(f);
    }
    return true;
}

bool D2dWindowRenderer::ensureTarget() {
    if (target_ != nullptr) return true;
    if (window_ == nullptr) return false;
    // A renderer that gave up its Direct2D factory while hidden (it keeps its
    // DirectWrite factory) makes a new one; a released one stays released.
    if (d2dFactory_ == nullptr && (dwriteFactory_ == nullptr || !createD2dFactory())) return false;
    // The client area is in pixels, which is the unit the target's size is given in; the DPI is
    // set later, in beginDraw.
    RECT rc{};
    ::GetClientRect(window_, &rc);
    const D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties();
    const D2D1_HWND_RENDER_TARGET_PROPERTIES hwndProps = D2D1::HwndRenderTargetProperties(
        window_, D2D1::SizeU(static_cast<UINT32>(rc.right - rc.left), static_cast<UINT32>(rc.bottom - rc.top)));
    if (FAILED(d2dFactory_->CreateHwndRenderTarget(&props, &hwndProps, &target_)) || target_ == nullptr) {
        target_ = nullptr;
        return false;
    }
    // Counted before the brush is made. If the brush then fails, discardTarget counts the same
    // target as discarded, so the two counters stay in step.
    ++targetsCreated_;
    const D2D1_COLOR_F black{0, 0, 0, 1};
    // Target and brush exist together or not at all: ready() checks for both, and a target without
    // its brush is given up here. The starting colour has no effect, since brush() sets one before
    // each use.
    if (FAILED(target_->CreateSolidColorBrush(&black, nullptr, &brush_)) || brush_ == nullptr) {
        brush_ = nullptr;
        discardTarget();
        return false;
    }
    return true;
}

// The brush belongs to the target that created it and cannot be used with another, so both go
// together. Calling this without a target leaves the counter alone.
void D2dWindowRenderer::discardTarget() {
    if (target_ != nullptr) ++targetsDiscarded_;
    release(brush_);
    release(target_);
}

void D2dWindowRenderer::releaseGraphicsDevice() {
    discardTarget();
    // The stroke style goes too, because Direct2D objects cannot be mixed between factories.
    // roundStroke() makes another from the new factory when a line next needs it.
    release(roundStroke_);
    release(d2dFactory_);
}

// Full teardown, also run by the destructor. It does not raise targetsDiscarded_. With both
// factories gone, ensureTarget keeps returning false until init or initFactories runs again.
void D2dWindowRenderer::releaseDeviceResources() {
    release(brush_);
    release(target_);
    // Cached entries may be null, which release() accepts. The list is cleared so that a later
    // factory does not find formats of the old one.
    for (auto& [key, f] : formats_) release(f);
    formats_.clear();
    release(roundStroke_);
    release(dwriteFactory_);
    release(d2dFactory_);
}

// Takes pixels, not DIPs. Without a target there is nothing to do, because ensureTarget reads the
// current client size when it makes one.
void D2dWindowRenderer::resize(std::uint32_t widthPx, std::uint32_t heightPx) {
    if (target_ != nullptr) {
        const D2D1_SIZE_U size{widthPx, heightPx};
        target_->Resize(&size);
    }
}

bool D2dWindowRenderer::beginDraw() {
    if (!ensureTarget()) return false;
    target_->BeginDraw();
    target_->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    // Read again for each paint, so a window moved to a monitor with another DPI is drawn at the
    // new scale.
    scale_ = windowDpiScale(window_);
    target_->SetDpi(scale_ * 96.0f, scale_ * 96.0f);
    target_->SetTransform(D2D1::Matrix3x2F::Identity());
    // Must follow SetDpi, because GetSize answers in DIPs: a target 1200 pixels wide at scale 1.5
    // gives a width of 800.
    const D2D1_SIZE_F size = target_->GetSize();
    widthDip_ = size.width;
    heightDip_ = size.height;
    // Clips and saved transforms belong to a single paint, so both start empty.
    clipDepth_ = 0;
    transforms_.clear();
    return true;
}

HRESULT D2dWindowRenderer::endDraw() {
    if (target_ == nullptr) return E_FAIL;
    while (clipDepth_ > 0) popClip();
    target_->SetTransform(D2D1::Matrix3x2F::Identity());
    transforms_.clear();
    HRESULT hr = target_->EndDraw();
    // The real EndDraw has already run, so the target has left its drawing state whatever result
    // is injected. The injected value is used once, and S_OK stands for "none".
    if (injectedEndDraw_ != S_OK) {
        hr = injectedEndDraw_;
        injectedEndDraw_ = S_OK;
    }
    // Target and brush are null after this, so drawing calls return early until a beginDraw
    // succeeds. The caller still receives the error code and can ask for another paint.
    if (hr == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) discardTarget();
    return hr;
}

// Callers check ready() first, as brush_ is used here without a test. The pointer is borrowed and
// holds this colour only until the next call.
ID2D1SolidColorBrush* D2dWindowRenderer::brush(ui::Color c) {
    const D2D1_COLOR_F colour = toD2d(c);
    brush_->SetColor(&colour);
    return brush_;
}

// Made at first use and kept across lost targets, since it belongs to the factory. Null after a
// failure makes the caller draw with Direct2D's default flat caps, and the next call tries again.
ID2D1StrokeStyle* D2dWindowRenderer::roundStroke() {
    if (roundStroke_ == nullptr && d2dFactory_ != nullptr) {
        const D2D1_STROKE_STYLE_PROPERTIES props =
            D2D1::StrokeStyleProperties(D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND,
                                        D2D1_LINE_JOIN_ROUND, 10.0f, D2D1_DASH_STYLE_SOLID, 0.0f);
        if (FAILED(d2dFactory_->CreateStrokeStyle(&props, nullptr, 0, &roundStroke_))) roundStroke_ = nullptr;
    }
    return roundStroke_;
}

// Like the other drawing calls, does nothing without a target and brush, so a painter need not
// check for a lost device.
void D2dWindowRenderer::clear(ui::Color c) {
    if (!ready()) return;
    const D2D1_COLOR_F colour = toD2d(c);
    target_->Clear(&colour);
}

void D2dWindowRenderer::fillRect(const ui::RectF& r, ui::Color c) {
    if (!ready()) return;
    const D2D1_RECT_F rect = toD2d(r);
    target_->FillRectangle(&rect, brush(c));
}

// The stroke is centred on the edge: with w = 2, a rectangle from 10 to 20 is painted from 9 to
// 21. Callers that must stay inside a box have to inset the rectangle by half the width.
void D2dWindowRenderer::strokeRect(const ui::RectF& r, ui::Color c, float w) {
    if (!ready()) return;
    const D2D1_RECT_F rect = toD2d(r);
    target_->DrawRectangle(&rect, brush(c), w, nullptr);
}

void D2dWindowRenderer::fillRoundedRect(const ui::RectF& r, float rx, float ry, ui::Color c) {
    if (!ready()) return;
    const D2D1_ROUNDED_RECT rr{toD2d(r), rx, ry};
    target_->FillRoundedRectangle(&rr, brush(c));
}

void D2dWindowRenderer::strokeRoundedRect(const ui::RectF& r, float rx, float ry, ui::Color c, float w) {
    if (!ready()) return;
    const D2D1_ROUNDED_RECT rr{toD2d(r), rx, ry};
    target_->DrawRoundedRectangle(&rr, brush(c), w, nullptr);
}

void D2dWindowRenderer::fillEllipse(ui::PointF p, float rx, float ry, ui::Color c) {
    if (!ready()) return;
    const D2D1_ELLIPSE e{toD2d(p), rx, ry};
    target_->FillEllipse(&e, brush(c));
}

// Round caps reach half the width past each end: a line from 10 to 20 with w = 4 covers 8 to 22.
// Flat caps stop at the end points.
void D2dWindowRenderer::drawLine(ui::PointF a, ui::PointF b, ui::Color c, float w, ui::LineCap cap) {
    if (!ready()) return;
    target_->DrawLine(toD2d(a), toD2d(b), brush(c), w, cap == ui::LineCap::Round ? roundStroke() : nullptr);
}

// Builds a new geometry for each call and gives the caller the reference to release. Null means an
// empty path or a failure.
ID2D1PathGeometry* D2dWindowRenderer::geometry(const ui::Path& path) {
    if (d2dFactory_ == nullptr || path.segments.empty()) return nullptr;
    ID2D1PathGeometry* g = nullptr;
    if (FAILED(d2dFactory_->CreatePathGeometry(&g)) || g == nullptr) return nullptr;
    ID2D1GeometrySink* sink = nullptr;
    if (FAILED(g->Open(&sink)) || sink == nullptr) {
        g->Release();
        return nullptr;
    }
    // Hollow, because the figure is only stroked and has no filled interior.
    sink->BeginFigure(toD2d(path.start), D2D1_FIGURE_BEGIN_HOLLOW);
    for (const auto& s : path.segments) {
        if (s.kind == ui::Path::Kind::Bezier) {
            const D2D1_BEZIER_SEGMENT b{toD2d(s.c1), toD2d(s.c2), toD2d(s.to)};
            sink->AddBezier(&b);
        } else {
            sink->AddLine(toD2d(s.to));
        }
    }
    sink->EndFigure(path.closed ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
    // The Add calls return nothing, so errors made while building show up here. The geometry
    // cannot be drawn before its sink is closed.
    const HRESULT hr = sink->Close();
    sink->Release();
    if (FAILED(hr)) {
        g->Release();
        return nullptr;
    }
    return g;
}

void D2dWindowRenderer::strokePath(const ui::Path& path, ui::Color c, float w, ui::LineCap cap) {
    if (!ready()) return;
    ID2D1PathGeometry* g = geometry(path);
    if (g == nullptr) return;
    target_->DrawGeometry(g, brush(c), w, cap == ui::LineCap::Round ? roundStroke() : nullptr);
    g->Release();
}

// The pointer is borrowed from the cache and stays valid until releaseDeviceResources. Growing the
// vector moves only the entries, not the formats they point to. The method is const because
// measuring uses it, hence the mutable cache.
IDWriteTextFormat* D2dWindowRenderer::format(const ui::TextFormat& f) const {
    if (dwriteFactory_ == nullptr) return nullptr;
    // Underline and tabular figures belong to layouts, not formats.
    ui::TextFormat key = f;
    // Cleared in the key so that an underlined text and a plain one of the same font share one
    // entry.
    key.underline = false;
    key.tabularFigures = false;
    for (const auto& [k, existing] : formats_) {
        if (k == key) return existing;
    }
    IDWriteTextFormat* created = createUiTextFormat(dwriteFactory_, key);
    formats_.emplace_back(key, created);  // a null one is remembered too: it is not retried per call
    return created;
}

// The format is shared between texts, so each property is set on each call, defaults included; one
// left out would carry over from the text drawn before. Call this directly before the format is
// used.
void D2dWindowRenderer::applyStyle(IDWriteTextFormat* f, const ui::TextStyle& s) const {
    f->SetTextAlignment(s.align == ui::TextAlign::Trailing ? DWRITE_TEXT_ALIGNMENT_TRAILING
                        : s.align == ui::TextAlign::Centre ? DWRITE_TEXT_ALIGNMENT_CENTER
                                                           : DWRITE_TEXT_ALIGNMENT_LEADING);
    f->SetParagraphAlignment(s.paragraph == ui::ParagraphAlign::Far      ? DWRITE_PARAGRAPH_ALIGNMENT_FAR
                             : s.paragraph == ui::ParagraphAlign::Centre ? DWRITE_PARAGRAPH_ALIGNMENT_CENTER
                                                                         : DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
    // A word longer than the line (a long raw value) breaks where it must
    // instead of running out of its box.
    f->SetWordWrapping(s.wrap ? DWRITE_WORD_WRAPPING_EMERGENCY_BREAK : DWRITE_WORD_WRAPPING_NO_WRAP);
    if (s.lineSpacing > 0) {
        f->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_UNIFORM, s.lineSpacing, s.baseline);
    } else {
        f->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_DEFAULT, 0, 0);
    }
    // DirectWrite's own default is four em; a shared format gets it back.
    f->SetIncrementalTabStop(s.incrementalTabStop > 0 ? s.incrementalTabStop : 4.0f * f->GetFontSize());
    DWRITE_TRIMMING trimming{DWRITE_TRIMMING_GRANULARITY_NONE, 0, 0};
    if (s.trimming == ui::TextTrimming::CharacterEllipsis) trimming.granularity = DWRITE_TRIMMING_GRANULARITY_CHARACTER;
    IDWriteInlineObject* ellipsis = nullptr;
    // If the sign cannot be made it stays null, and the text is still trimmed at a character but
    // shows no ellipsis.
    if (s.trimming == ui::TextTrimming::CharacterEllipsis && dwriteFactory_ != nullptr) {
        dwriteFactory_->CreateEllipsisTrimmingSign(f, &ellipsis);
    }
    f->SetTrimming(&trimming, ellipsis);
    // The format holds its own reference to the sign, so the local one is given back.
    if (ellipsis != nullptr) ellipsis->Release();
}

// The caller owns the returned layout and must release it. It takes over the format's settings
// when created, so restyling the shared format later does not change it. Null comes back when the
// factory, the format or the layout is missing.
IDWriteTextLayout* D2dWindowRenderer::layout(std::u16string_view text, const ui::TextFormat& tf, float w, float h,
                                             const ui::TextStyle& style) const {
    IDWriteTextFormat* f = format(tf);
    if (f == nullptr) return nullptr;
    applyStyle(f, style);
    IDWriteTextLayout* l = nullptr;
    if (FAILED(dwriteFactory_->CreateTextLayout(wide(text), static_cast<UINT32>(text.size()), f, w, h, &l))) {
        return nullptr;
    }
    // Ranges count UTF-16 units, as the view's size does.
    const DWRITE_TEXT_RANGE all{0, static_cast<UINT32>(text.size())};
    if (tf.underline) l->SetUnderline(TRUE, all);
    // Without a typography object the layout is still returned, with the font's usual digits.
    if (tf.tabularFigures) {
        IDWriteTypography* typography = nullptr;
        if (SUCCEEDED(dwriteFactory_->CreateTypography(&typography)) && typography != nullptr) {
            const DWRITE_FONT_FEATURE tnum{DWRITE_FONT_FEATURE_TAG_TABULAR_FIGURES, 1};
            typography->AddFontFeature(tnum);
            l->SetTypography(typography, all);
            typography->Release();
        }
    }
    return l;
}

void D2dWindowRenderer::drawText(std::u16string_view text, const ui::TextFormat& tf, const ui::RectF& r, ui::Color c,
                                 const ui::TextStyle& style) {
    drawStyledText(text, tf, r, c, style, {});
}

void D2dWindowRenderer::drawStyledText(std::u16string_view source, const ui::TextFormat& tf, const ui::RectF& r,
                                       ui::Color c, const ui::TextStyle& style, const std::vector<ui::TextRun>& runs) {
    if (!ready() || source.empty()) return;
    // Laid out as it was measured: a word too wide for the line breaks
    // where the line is full (DirectWrite's own emergency breaks do not
    // under Wine).
    const ui::BrokenWords broken = style.wrap ? withWordBreaks(source, tf, r.width()) : ui::BrokenWords{};
    // The view may point into broken.text, so broken has to live until the drawing is done.
    const std::u16string_view text = broken.changed() ? std::u16string_view(broken.text) : source;
    // Plain text needs no ranges, so it is drawn straight from the shared format without building
    // a layout.
    if (runs.empty() && !tf.underline && !tf.tabularFigures) {
        IDWriteTextFormat* f = format(tf);
        if (f == nullptr) return;
        applyStyle(f, style);
        const D2D1_RECT_F rect = toD2d(r);
        target_->DrawText(wide(text), static_cast<UINT32>(text.size()), f, &rect, brush(c), D2D1_DRAW_TEXT_OPTIONS_CLIP,
                          DWRITE_MEASURING_MODE_NATURAL);
        return;
    }
    // A rectangle narrower than nothing, say left 20 and right 15, would give -5, which
    // DirectWrite rejects; it is laid out with width 0 instead.
    IDWriteTextLayout* l = layout(text, tf, std::max(r.width(), 0.0f), std::max(r.height(), 0.0f), style);
    if (l == nullptr) return;
    for (const auto& run : runs) {
        // Runs count positions in the source text, while the layout holds the text with breaks
        // added. Start and end are mapped separately, so a run grows by the breaks that fall
        // inside it.
        const std::uint32_t start = broken.index(run.start);
        const DWRITE_TEXT_RANGE range{start, broken.end(run.start + run.length) - start};
        l->SetFontWeight(static_cast<DWRITE_FONT_WEIGHT>(run.weight), range);
        // Italic and underline are only added: a run without them keeps what the base format has.
        if (run.italic) l->SetFontStyle(DWRITE_FONT_STYLE_ITALIC, range);
        if (run.underline) l->SetUnderline(TRUE, range);
    }
    target_->DrawTextLayout({r.left, r.top}, l, brush(c), D2D1_DRAW_TEXT_OPTIONS_CLIP);
    l->Release();
}

// The depth counts the clips still open. endDraw relies on it, because Direct2D fails a paint
// whose pushes and pops do not match.
void D2dWindowRenderer::pushClip(const ui::RectF& r) {
    if (!ready()) return;
    const D2D1_RECT_F rect = toD2d(r);
    target_->PushAxisAlignedClip(&rect, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    ++clipDepth_;
}

void D2dWindowRenderer::popClip() {
    // An extra pop is ignored instead of reaching Direct2D, where it would put the target into an
    // error state.
    if (!ready() || clipDepth_ == 0) return;
    target_->PopAxisAlignedClip();
    --clipDepth_;
}

void D2dWindowRenderer::pushScale(float sx, float sy, ui::PointF origin) {
    if (!ready()) return;
    D2D1_MATRIX_3X2_F current{};
    target_->GetTransform(&current);
    transforms_.push_back(current);
    const D2D1::Matrix3x2F scale = D2D1::Matrix3x2F::Scale(sx, sy, toD2d(origin));
    // With Direct2D's row vectors the left matrix acts first, so the new scale works in the
    // coordinates already in force. Inside a scale of 2 about 0, a scale of 0.5 about x = 10 takes
    // x = 20 to 15, and the outer one takes that to 30.
    const D2D1_MATRIX_3X2_F combined = scale * D2D1::Matrix3x2F::ReinterpretBaseType(&current)[0];
    target_->SetTransform(&combined);
}

void D2dWindowRenderer::popTransform() {
    if (!ready() || transforms_.empty()) return;
    // Puts back the saved matrix rather than undoing the scale, so no rounding builds up and a
    // scale of 0 can be undone too.
    target_->SetTransform(&transforms_.back());
    transforms_.pop_back();
}

float D2dWindowRenderer::textWidth(std::u16string_view text, float fontSizeDip, bool bold) const {
    if (text.empty()) return 0.0f;
    ui::TextFormat tf;
    tf.sizeDip = fontSizeDip;
    tf.weight = bold ? ui::kFontWeightSemibold : ui::kFontWeightNormal;
    IDWriteTextLayout* l = dwriteFactory_ ? layout(text, tf, 100000.0f, 100.0f, ui::TextStyle{}) : nullptr;
    if (l == nullptr) return estimate_.textWidth(text, fontSizeDip, bold);
    DWRITE_TEXT_METRICS m{};
    // Trailing spaces count, so text placed after a string ending in a space starts in the right
    // place.
    const float width = SUCCEEDED(l->GetMetrics(&m)) ? m.widthIncludingTrailingWhitespace
                                                     : estimate_.textWidth(text, fontSizeDip, bold);
    l->Release();
    return width;
}

float D2dWindowRenderer::wrappedTextHeight(std::u16string_view source, const ui::TextFormat& tf, float maxWidth,
                                           float maxHeight, const ui::TextStyle& style) const {
    if (source.empty() || maxWidth <= 0) return 0.0f;
    // Measured as it is drawn (drawStyledText).
    const ui::BrokenWords broken = dwriteFactory_ ? withWordBreaks(source, tf, maxWidth) : ui::BrokenWords{};
    const std::u16string_view text = broken.changed() ? std::u16string_view(broken.text) : source;
    // Zero or less means the caller sets no height. The value is only the layout box: the height
    // returned is that of the text and can be larger.
    if (maxHeight <= 0) maxHeight = 4096.0f;
    // Alignment does not change the height, so it is set to the plainest case, and wrapping is on
    // whatever the caller's style says.
    ui::TextStyle s = style;
    s.align = ui::TextAlign::Leading;
    s.paragraph = ui::ParagraphAlign::Near;
    s.wrap = true;
    IDWriteTextLayout* l = dwriteFactory_ ? layout(text, tf, maxWidth, maxHeight, s) : nullptr;
    // The estimate gets the source text and the caller's style, not the broken text made for
    // DirectWrite.
    if (l == nullptr) return estimate_.wrappedTextHeight(source, tf, maxWidth, maxHeight, style);
    DWRITE_TEXT_METRICS m{};
    const float h = SUCCEEDED(l->GetMetrics(&m)) ? m.height : 0.0f;
    l->Release();
    return h;
}

}  // namespace zlv::win32
