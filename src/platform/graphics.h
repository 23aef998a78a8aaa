// The screen services every screen of the program draws through: a
// 640×480 display in 16 colours with an 8×8 bitmap font covering all 256
// CP866 codes. Coordinates are pixels, (0, 0) at the top left, y downwards;
// filled areas, rectangles and lines include both end points; everything is
// clipped to the screen. The drawing colour, fill, line width and text style
// belong to the display as a whole and persist from one screen to the next.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

constexpr int kEmptyFill = 0;  // fill pattern 0: the background colour
constexpr int kSolidFill = 1;  // fill pattern 1: solid in the fill colour
constexpr int kSolidLine = 0;
constexpr int kNormalWidth = 1;
constexpr int kThickWidth = 3;

// ---- Display ----------------------------------------------------------
void InitGraph(std::int16_t& graphDriver, std::int16_t& graphMode, const char* driverPath);  // driver 0 detects; 640×480, solid lines of width 1
void CloseGraph();                                     // back to text mode
void ClrScr();                                         // clears the text screen before graphics start

// ---- Settings ---------------------------------------------------------
void SetColor(int color);                              // colour of lines, outlines and text
int GetColor();                                        // the drawing colour in force
void SetFillStyle(int pattern, int color);             // fill used by Bar: 0 background, 1 solid
void SetLineStyle(int style, unsigned pattern, int thickness);  // solid, width 1 or 3
void SetTextStyle(int font, int direction, int size);  // 0, 0, 1: the 8×8 font, horizontal, size 1

// ---- Drawing ----------------------------------------------------------
void ClearDevice();                                    // whole screen to colour 0
void Bar(int x1, int y1, int x2, int y2);              // filled rectangle, corners included, no outline
void Rectangle(int x1, int y1, int x2, int y2);        // outline in the line width
void Line(int x1, int y1, int x2, int y2);             // both end points included, in the line width
void Circle(int x, int y, int radius);                 // outline in the line width
void PutPixel(int x, int y, int color);                // one pixel
void OutTextXY(int x, int y, std::string_view text);   // CP866 bytes, top-left corner, transparent background
