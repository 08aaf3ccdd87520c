#include "app/theme_parts.h"

#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

// The theme's headers take their types from windows.h, which must come first.
// clang-format off
#include <windows.h>
#include <uxtheme.h>
#include <vsstyle.h>
// clang-format on

namespace vesta::app {

namespace {

constexpr UINT onePixelPerPixel = USER_DEFAULT_SCREEN_DPI;

// Windows 10 1703 and later; looked up so that an older system draws as the style does.
using OpenThemeDataForDpiCall = HTHEME(WINAPI*)(HWND, LPCWSTR, UINT);

OpenThemeDataForDpiCall openThemeDataForDpi() {
    static const OpenThemeDataForDpiCall call = [] {
        HMODULE uxtheme = GetModuleHandleW(L"uxtheme.dll");
        return uxtheme ? reinterpret_cast<OpenThemeDataForDpiCall>(reinterpret_cast<void*>(
                             GetProcAddress(uxtheme, "OpenThemeDataForDpi")))
                       : nullptr;
    }();
    return call;
}

int checkBoxState(QStyle::State state) {
    int id = CBS_UNCHECKEDNORMAL;
    if (!(state & QStyle::State_Enabled)) {
        id = CBS_UNCHECKEDDISABLED;
    } else if (state & QStyle::State_Sunken) {
        id = CBS_UNCHECKEDPRESSED;
    } else if (state & QStyle::State_MouseOver) {
        id = CBS_UNCHECKEDHOT;
    }
    if (state & QStyle::State_On) {
        id += CBS_CHECKEDNORMAL - CBS_UNCHECKEDNORMAL;
    } else if (state & QStyle::State_NoChange) {
        id += CBS_MIXEDNORMAL - CBS_UNCHECKEDNORMAL;
    }
    return id;
}

bool hasAlphaChannel(const QImage& drawn) {
    const int first = qAlpha(drawn.pixel(0, 0));
    for (int y = 0; y < drawn.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        for (int x = 0; x < drawn.width(); ++x) {
            if (qAlpha(row[x]) != first) {
                return true;
            }
        }
    }
    return false;
}

// A 32-bit picture the theme draws into, top row first, cleared to transparent.
class DrawingSurface {
public:
    DrawingSurface(int width, int height)
        : m_width(width)
        , m_height(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        if (m_dc && m_bitmap && m_bits) {
            m_previous = SelectObject(m_dc, m_bitmap);
            ZeroMemory(m_bits, static_cast<SIZE_T>(width) * height * 4);
        }
    }
    ~DrawingSurface() {
        if (m_previous) {
            SelectObject(m_dc, m_previous);
        }
        if (m_bitmap) {
            DeleteObject(m_bitmap);
        }
        if (m_dc) {
            DeleteDC(m_dc);
        }
    }
    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;

    bool usable() const { return m_previous != nullptr; }
    HDC dc() const { return m_dc; }

    // The theme's pixels as a premultiplied picture. A part drawn without an alpha channel
    // leaves every alpha at 0: then what the theme painted is opaque and what it left is clear,
    // and a part with no transparency at all is opaque throughout.
    QImage picture(bool partlyTransparent) const {
        GdiFlush();
        QImage drawn = QImage(static_cast<const uchar*>(m_bits), m_width, m_height, m_width * 4,
                              QImage::Format_ARGB32_Premultiplied)
                           .copy();
        if (partlyTransparent && hasAlphaChannel(drawn)) {
            return drawn;
        }
        for (int y = 0; y < m_height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(drawn.scanLine(y));
            for (int x = 0; x < m_width; ++x) {
                const QRgb pixel = row[x];
                const int alpha = qAlpha(pixel);
                if (!partlyTransparent || qRed(pixel) > alpha || qGreen(pixel) > alpha ||
                    qBlue(pixel) > alpha) {
                    row[x] = pixel | 0xff000000u;
                }
            }
        }
        return drawn;
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    void* m_bits = nullptr;
};

// Wine keeps one object per theme class for every handle opened on it, and the scale the last
// opening asked for is the one all of them draw at. Opening the class again as Qt's style opens
// it gives its own handles back the window's scale; on Windows each handle keeps its own scale
// and this changes nothing.
void giveTheStyleItsScaleBack() {
    if (HTHEME shared = OpenThemeData(nullptr, L"Button")) {
        CloseThemeData(shared);
    }
}

} // namespace

bool drawCheckBoxAtOnePixelPerPixel(const QStyleOption& option, QPainter& painter) {
    const QRect area = option.rect;
    const OpenThemeDataForDpiCall open = openThemeDataForDpi();
    if (area.isEmpty() || !open || !IsThemeActive()) {
        return false;
    }
    HTHEME theme = open(nullptr, L"Button", onePixelPerPixel);
    if (!theme) {
        return false;
    }
    bool drawn = false;
    {
        const int state = checkBoxState(option.state);
        DrawingSurface surface(area.width(), area.height());
        RECT whole{0, 0, area.width(), area.height()};
        DTBGOPTS options{};
        options.dwSize = sizeof(options);
        options.dwFlags = DTBG_CLIPRECT;
        options.rcClip = whole;
        if (surface.usable() && SUCCEEDED(DrawThemeBackgroundEx(theme, surface.dc(), BP_CHECKBOX,
                                                                state, &whole, &options))) {
            const bool partlyTransparent =
                IsThemeBackgroundPartiallyTransparent(theme, BP_CHECKBOX, state) != FALSE;
            painter.drawImage(area.topLeft(), surface.picture(partlyTransparent));
            drawn = true;
        }
    }
    CloseThemeData(theme);
    giveTheStyleItsScaleBack();
    return drawn;
}

} // namespace vesta::app
