#pragma once
// The kinds of element a canvas can insert by ID, and the class names
// documents and the clipboard re-create elements by.
#include <memory>
#include <string>

#include "platform/Components.h"

class TRegDControl : public TCollectionItem {
    PLATFORM_CLASS(TRegDControl)
    std::string Caption;
    const TClass* DControlClass = nullptr; // a TDiagramControl descendant
    std::string DControlID;                // compared without regard to case
    std::string Category;
};

class TRegDControls : public TCollection {
    PLATFORM_CLASS(TRegDControls)
    TRegDControls() : TCollection(TRegDControl::StaticClass()) {}
    TRegDControl* Add() { return static_cast<TRegDControl*>(TCollection::Add()); }
    // Raises EListError outside the collection.
    TRegDControl* Items(int index) const { return ItemAs<TRegDControl>(index); }
    // The first item registered under id; null when none (an empty id finds nothing).
    TRegDControl* FindByID(const std::string& id) const;
};

// The one registry: filled from start-up to shutdown, empty outside.
TRegDControls& RegDControls();
// Empty id: the class name; empty caption: the id. A second registration
// under an id replaces the first. The class is also entered in the class
// registry by name unless a class of that name is there already.
void RegisterDControl(const TClass* cls, std::string id = {}, std::string caption = {},
                      std::string category = {});
// The standard element classes, in their order.
void RegisterStandardDControls();

// Start-up and shutdown of the canvas unit. A program calls one start-up
// function per engine library, in link order, before it creates any window:
// this one first, then RegisterElectricBlocks and RegisterFlowchartBlocks;
// and this shutdown when it ends.
void InitializeDiagramUnit();
void FinalizeDiagramUnit();

// The name the private clipboard format is registered under.
inline constexpr const char* DiagramClipboardFormatName = "Diagram Canvas";
