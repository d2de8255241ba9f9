#pragma once
// The warp tools: brush meshes built from the brush weight and a tool
// function, their composition into the warp map, the re-rendering of the
// touched square, and the preview of the active tool. The window wires mouse,
// timer and gauges to a TWarpSession and draws what it computes.
#include "platform/Bitmap32.h"
#include "warper/BrushAuxiliaries.h"
#include "warper/Transforms.h"
#include "warper/VectorMaps.h"

#include <memory>
#include <string>
#include <vector>

// A tool function moves a point given in polar form by the tool parameter p.
using TToolFunction = void (*)(float& r, float& theta, float p);
void ToolNoop(float& r, float& theta, float p);
void ToolZoomIn(float& r, float& theta, float p);
void ToolZoomOut(float& r, float& theta, float p);
void ToolTwirlPlus(float& r, float& theta, float p);
void ToolTwirlMinus(float& r, float& theta, float p);

// Tool indices of the tool group: "Déplacer", "Zoom", "Déformer".
enum TWarpTool { wtMove = 0, wtZoom = 1, wtTwirl = 2 };
constexpr int WarpToolCount = 3;
// The function of a tool for the left (mesh 0) or right (mesh 1) button; null
// for the move tool, whose direction comes from the mouse.
TToolFunction StrokeToolFunction(int mesh, int tool);
// The same for the preview, where the move tool changes nothing.
TToolFunction PreviewToolFunction(int mesh, int tool);
// The parameter of a tool from the parameter gauge's position (0..100).
float ToolParameter(int tool, int paramPosition);

// Fills a square mesh (already sized) with the brush displacement of the tool
// for that button.
void GenerateBrushMesh(TVectorMap& mesh, const TGenericBrush& brush, int tool, int meshIndex,
                       float p);

// The 16.16 push of the move tool: half of (last - p) plus the previous push,
// rounded to nearest with halves to even.
TFixedPoint MoveFactor(TPoint lastBrushPos, TPoint p, TFixedPoint moveDelta);
// Composes the brush mesh, scaled per component by f, into the warp map with
// the brush square's top-left cell at p: the vector at X becomes
// d(X) + old(X + d(X)), every read seeing the map as it was before. The
// scratch mesh receives the new vectors (sized like the brush when smaller).
// Returns false when the square misses the map.
bool ComposeBrush(TVectorMap& warpMap, const TVectorMap& brushMesh, TVectorMap& scratch, TPoint p,
                  TFixedPoint f);
// Whether ComposeBrush runs its vectorised form on this processor.
bool ComposeBrushVectorised();

// One polyline of the brush preview: from Start through every vertex, each
// segment drawn anti-aliased in its end vertex's opaque grey.
struct TPreviewVertex {
    float X;
    float Y;
    TColor32 Color;
};
struct TPreviewLine {
    TFloatPoint Start;
    std::vector<TPreviewVertex> Points;
};
// The grid of 8-pixel cells of a preview box of the given size, each point
// pushed against the tool's displacement by the brush weight: the horizontal
// lines, then the vertical ones. Empty for an empty box.
std::vector<TPreviewLine> ComputeBrushPreview(const TGenericBrush& brush, TToolFunction g, float p,
                                              int32_t width, int32_t height);

// Grey and white 8-pixel cells from the buffer's origin over the viewport.
void DrawCheckerboard(TBitmap32& buffer, const TRect& viewport);

// Pictures the warp can handle: 2 to 32767 pixels on each side (the mesh's
// scale divides by size - 1; 16.16 pixel coordinates stop at 32767). Raises
// a French message otherwise.
void CheckWarpPictureSize(int32_t width, int32_t height);

// The computing state of the warper window: the photograph, the warp, the
// brush and its meshes, and the stroke in progress.
class TWarpSession {
public:
    TWarpSession();

    TBitmap32& OriginalImage() { return *originalImage_; }
    TRemapTransformation& Warp() { return *warp_; }
    TGenericBrush& Brush() { return *brush_; }
    TVectorMap& BrushMesh(int index) { return *brushMeshes_[index]; }
    TVectorMap& ScratchMesh() { return *scratchMesh_; }

    // Takes a new photograph: refused (nothing changed) when its size does not
    // suit; otherwise it becomes the rendering source with a transparent frame,
    // drawn by merging, and the warp restarts from a zero map of its size.
    void SetPicture(const TBitmap32& picture);
    // The same, taking the picture over instead of copying it.
    void SetPicture(std::unique_ptr<TBitmap32> picture);
    // Reads a mesh snapshot into the warp map; refused (map unchanged) when its
    // size differs from the photograph's.
    void LoadMeshSnapshot(const std::string& fileName);

    // Settings read from the window's controls.
    int Tool = wtMove;
    int Size = 100;
    int ParamPosition = 20;
    // Pressure, pinch and feather from their gauges (in hundredths).
    void SetBrushGauges(int pressurePos, int pinchPos, int featherPos);
    float ToolParameterValue() const { return ToolParameter(Tool, ParamPosition); }

    // Stroke state.
    int ActiveMesh = 0;
    bool MouseIsDown = false;
    TPoint LastBrushPos;
    TFixedPoint MoveDelta{0, 0};

    // False when neither button is held; else picks the left button's mesh
    // when it is held, the right one's otherwise.
    bool SelectBrushMesh(bool left, bool right);
    // The brush square's top-left image pixel for the image pixel under the mouse.
    TPoint BrushOrigin(TPoint imagePixel) const;
    // A press that starts a stroke at the brush square p.
    void BeginStroke(TPoint p);
    // One application of the active brush at p: composition into the warp
    // map, then the square re-rendered on the view's bitmap.
    void ApplyBrush(TPoint p, TBitmap32& view);
    // Renders the area of the view (the photograph's size) from the
    // photograph through the warp. The result depends on the warp alone: a
    // zero warp gives the photograph back exactly, frame included; where the
    // warp reads outside the photograph the view is transparent black.
    void RenderView(TBitmap32& view, const TRect& area) const;
    // Both brush meshes Size x Size (kept when the size did not change), the
    // scratch mesh alike, regenerated from the brush and the tool.
    void BrushChanged();
    void GenerateBrushMeshes();
    std::vector<TPreviewLine> BrushPreview(int32_t width, int32_t height) const;

private:
    std::unique_ptr<TBitmap32> originalImage_;
    std::unique_ptr<TRemapTransformation> warp_;
    std::unique_ptr<TGenericBrush> brush_;
    std::unique_ptr<TVectorMap> brushMeshes_[2];
    std::unique_ptr<TVectorMap> scratchMesh_;
};
