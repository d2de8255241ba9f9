#pragma once
// The published properties block classes share, from Angle to Transparency,
// in stream order. The plain blocks and the block libraries publish two
// layouts of them: the libraries publish no Shape, spell MetaFile with a
// capital F and list Hint before ParentShowHint, and documents written by
// either keep their own order.
#include "diagram/DiagramBlock.h"
#include "platform/Bitmap.h"
#include "platform/Metafile.h"
#include "platform/Picture.h"
#include "platform/Properties.h"

struct TBlockPropertyLayout {
    bool library = false;
    // Color and SelColor after SelBrush (classes that publish them first
    // say false).
    bool colours = true;
    // A library block's LinkPoints, before Transparency.
    bool linkPoints = false;
    // Polygon blocks draw their own outline and publish no Shape, Visible
    // or Layer.
    bool polygon = false;
};

template <class T> void DescribeBlockProperties(TPropertyBuilder<T>& p, TBlockPropertyLayout l) {
    p.Float("Angle", &T::Angle, &T::SetAngle).Stored(&T::AngleStored);
    p.Object("Brush", &T::Brush);
    p.Object("SelBrush", &T::SelBrush);
    if (l.colours) {
        p.Mapped("Color", ColorIdents, &T::Color, &T::SetColor);
        p.Mapped("SelColor", ColorIdents, &T::SelColor, &T::SetSelColor);
    }
    p.Object("Pen", &T::Pen);
    if (!l.library) {
        if (!l.polygon) p.Enum("Shape", BlockShapeInfo, &T::Shape, &T::SetShape);
        p.Collection("LinkPoints", &T::LinkPoints);
    }
    p.Object("Strings", &T::Strings).Stored(&T::NeverStored);
    p.Enum("Alignment", AlignmentInfo, &T::Alignment, &T::SetAlignment).Stored(&T::NeverStored);
    p.Enum("VertAlign", VertAlignInfo, &T::VertAlign, &T::SetVertAlign).Stored(&T::NeverStored);
    p.Boolean("ClipText", &T::ClipText, &T::SetClipText);
    p.Boolean("WordWrap", &T::WordWrap, &T::SetWordWrap).Stored(&T::NeverStored);
    p.Collection("TextCells", &T::TextCells);
    p.Set("Restrictions", ControlRestrictionInfo, &T::Restrictions, &T::SetRestrictions);
    p.Object("Font", &T::Font).Stored(&T::FontStored);
    p.Boolean("DiagramFont", &T::DiagramFont, &T::SetDiagramFont);
    p.Integer("MinWidth", &T::MinWidth, &T::SetMinWidth).Magnitude(MaxStoredMagnitude);
    p.Integer("MinHeight", &T::MinHeight, &T::SetMinHeight).Magnitude(MaxStoredMagnitude);
    p.Object("Shadow", &T::Shadow);
    p.Boolean("ShowHint", &T::ShowHint, &T::SetShowHint).Stored(&T::ShowHintStored);
    if (l.library) {
        p.String("Hint", &T::Hint, &T::SetHint);
        p.Boolean("ParentShowHint", &T::ParentShowHint, &T::SetParentShowHint);
    } else {
        p.Boolean("ParentShowHint", &T::ParentShowHint, &T::SetParentShowHint);
        p.String("Hint", &T::Hint, &T::SetHint);
    }
    p.Object("Gradient", &T::Gradient);
    p.Object("Bitmap", &T::Bitmap);
    p.Enum("BitmapMode", BitmapModeInfo, &T::BitmapMode, &T::SetBitmapMode);
    p.Boolean("BitmapTransparent", &T::BitmapTransparent, &T::SetBitmapTransparent);
    p.Object(l.library ? "MetaFile" : "Metafile", &T::Metafile);
    p.Object("Picture", &T::Picture);
    p.Enum("PictureMode", PictureModeInfo, &T::PictureMode, &T::SetPictureMode);
    p.Boolean("Transparent", &T::Transparent, &T::SetTransparent);
    p.Mapped("Cursor", CursorIdents, &T::Cursor, &T::SetCursor);
    p.String("StringData", &T::StringData, &T::SetStringData);
    if (!l.polygon) {
        p.Boolean("Visible", &T::Visible, &T::SetVisible);
        p.Integer("Layer", &T::Layer, &T::SetLayer);
    }
    if (l.library && l.linkPoints) p.Collection("LinkPoints", &T::LinkPoints);
    p.Integer("Transparency", &T::Transparency, &T::SetTransparency);
}
