#pragma once
// The published properties the block libraries share. Unlike the plain
// blocks they publish no Shape, spell MetaFile with a capital F and list Hint
// before ParentShowHint, so documents written by them keep that order.
#include "diagram/DiagramBlock.h"
#include "platform/Bitmap.h"
#include "platform/Metafile.h"
#include "platform/Picture.h"
#include "platform/Properties.h"

// From Angle to Transparency. colours: Color and SelColor after SelBrush
// (classes that publish them first pass false); linkPoints: LinkPoints
// before Transparency.
template <class T>
void DescribeLibraryBlock(TPropertyBuilder<T>& p, bool colours, bool linkPoints) {
    p.Float("Angle", &T::Angle, &T::SetAngle).Stored(&T::AngleStored);
    p.Object("Brush", &T::Brush);
    p.Object("SelBrush", &T::SelBrush);
    if (colours) {
        p.Mapped("Color", ColorIdents, &T::Color, &T::SetColor);
        p.Mapped("SelColor", ColorIdents, &T::SelColor, &T::SetSelColor);
    }
    p.Object("Pen", &T::Pen);
    p.Object("Strings", &T::Strings).Stored(&T::NeverStored);
    p.Enum("Alignment", AlignmentInfo, &T::Alignment, &T::SetAlignment).Stored(&T::NeverStored);
    p.Enum("VertAlign", VertAlignInfo, &T::VertAlign, &T::SetVertAlign).Stored(&T::NeverStored);
    p.Boolean("ClipText", &T::ClipText, &T::SetClipText);
    p.Boolean("WordWrap", &T::WordWrap, &T::SetWordWrap).Stored(&T::NeverStored);
    p.Collection("TextCells", &T::TextCells);
    p.Set("Restrictions", ControlRestrictionInfo, &T::Restrictions, &T::SetRestrictions);
    p.Object("Font", &T::Font).Stored(&T::FontStored);
    p.Boolean("DiagramFont", &T::DiagramFont, &T::SetDiagramFont);
    p.Integer("MinWidth", &T::MinWidth, &T::SetMinWidth);
    p.Integer("MinHeight", &T::MinHeight, &T::SetMinHeight);
    p.Object("Shadow", &T::Shadow);
    p.Boolean("ShowHint", &T::ShowHint, &T::SetShowHint).Stored(&T::ShowHintStored);
    p.String("Hint", &T::Hint, &T::SetHint);
    p.Boolean("ParentShowHint", &T::ParentShowHint, &T::SetParentShowHint);
    p.Object("Gradient", &T::Gradient);
    p.Object("Bitmap", &T::Bitmap);
    p.Enum("BitmapMode", BitmapModeInfo, &T::BitmapMode, &T::SetBitmapMode);
    p.Boolean("BitmapTransparent", &T::BitmapTransparent, &T::SetBitmapTransparent);
    p.Object("MetaFile", &T::Metafile);
    p.Object("Picture", &T::Picture);
    p.Enum("PictureMode", PictureModeInfo, &T::PictureMode, &T::SetPictureMode);
    p.Boolean("Transparent", &T::Transparent, &T::SetTransparent);
    p.Mapped("Cursor", CursorIdents, &T::Cursor, &T::SetCursor);
    p.String("StringData", &T::StringData, &T::SetStringData);
    p.Boolean("Visible", &T::Visible, &T::SetVisible);
    p.Integer("Layer", &T::Layer, &T::SetLayer);
    if (linkPoints) p.Collection("LinkPoints", &T::LinkPoints);
    p.Integer("Transparency", &T::Transparency, &T::SetTransparency);
}
