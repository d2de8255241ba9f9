/*
 * Checks the reflection layer through sample classes: per-class property lists and kinds, access
 * by name without regard to case, range checks, the text form of ordinals, which values get
 * written, paths into nested objects and collections, references between components by name,
 * copying of properties, defined properties and the class registry. Property info is looked up
 * with GetPropInfo or FindProperty and then passed to typed getters and setters, which raise
 * EPropertyError on a wrong kind or value. Expected error messages are French and are read through
 * MessageOf.
 */
#include "platform/Properties.h"

#include <gtest/gtest.h>

#include "sample_classes.h"
#include "TestSupport.h"

namespace {

// Collects a class's property names in the order Properties() returns them.
std::vector<std::string> names(const TClass& c) {
    std::vector<std::string> out;
    for (const TPropInfo* p : c.Properties())
        out.push_back(p->Name);
    return out;
}

} // namespace

TEST(PropertyRegistry, ListsInheritedPropertiesFirstInDeclarationOrder) {
    std::vector<std::string> control = {
        "Name",    "Tag",     "Left",    "offsetX", "Level",  "Small",   "Big",
        "Color",   "Cursor",  "Charset", "Ratio",   "Angle",  "Visible", "Shape",
        "Options", "Caption", "Hidden",  "Frame",   "Points", "Anchor",  "Data"};
    // Inherited Name and Tag come first, then the control's own properties in declaration order.
    EXPECT_EQ(names(TSampleControl::StaticClass()), control);
    // A redeclared property keeps its parent's place and takes the new spelling.
    std::vector<std::string> block = control;
    // Index 3 is "offsetX"; the block redeclares it as "OffsetX" in the same place and adds Extent
    // at the end.
    block[3] = "OffsetX";
    block.push_back("Extent");
    EXPECT_EQ(names(TSampleBlock::StaticClass()), block);
    EXPECT_EQ(names(TComponent::StaticClass()), (std::vector<std::string>{"Name", "Tag"}));
}

TEST(PropertyRegistry, RecordsKindAndWidthOfEveryProperty) {
    struct {
        const char* name;
        TPropKind kind;
        TOrdType ord;
    } cases[] = {
        {"Left", TPropKind::Integer, TOrdType::SLong},
        {"Level", TPropKind::Integer, TOrdType::UByte},
        {"Small", TPropKind::Integer, TOrdType::SWord},
        {"Big", TPropKind::Integer, TOrdType::Int64},
        {"Cursor", TPropKind::Integer, TOrdType::SWord},
        {"Visible", TPropKind::Boolean, TOrdType::UByte},
        {"Shape", TPropKind::Enumeration, TOrdType::UByte},
        {"Options", TPropKind::Set, TOrdType::SLong},
        {"Caption", TPropKind::String, TOrdType::SLong},
        {"Frame", TPropKind::Object, TOrdType::SLong},
        {"Points", TPropKind::Collection, TOrdType::SLong},
        {"Anchor", TPropKind::Component, TOrdType::SLong},
        {"Data", TPropKind::Binary, TOrdType::SLong},
    };
    for (auto c : cases) {
        const TPropInfo* p = TSampleControl::StaticClass().FindProperty(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->Kind, c.kind) << c.name;
        // Width is checked only for integer kinds; the SLong listed for the other kinds is never
        // compared.
        if (c.kind == TPropKind::Integer) {
            EXPECT_EQ(p->OrdType, c.ord) << c.name;
        }
    }
    // Floats record their precision, and Color records its identifier table.
    EXPECT_EQ(TSampleControl::StaticClass().FindProperty("Ratio")->FloatType, TFloatType::Single);
    EXPECT_EQ(TSampleControl::StaticClass().FindProperty("Angle")->FloatType, TFloatType::Double);
    EXPECT_EQ(TSampleControl::StaticClass().FindProperty("Color")->Idents, &ColorIdents);
}

TEST(PropertyRegistry, GetsAndSetsByNameWithoutRegardToCase) {
    TSampleControl c;
    SetOrdProp(c, GetPropInfo(c, "LEFT"), -12);
    SetFloatProp(c, GetPropInfo(c, "angle"), 30.5);
    SetStrProp(c, GetPropInfo(c, "cApTiOn"), "Bulle");
    SetOrdProp(c, GetPropInfo(c, "shape"), shEllipse);
    // A set is passed as the Bits() mask of its members.
    SetOrdProp(c, GetPropInfo(c, "Options"), TSampleOptions{soMove, soEdit}.Bits());
    SetBinaryProp(c, GetPropInfo(c, "data"), TBytes{1, 2, 3});
    EXPECT_EQ(c.Left(), -12);
    EXPECT_EQ(c.Angle(), 30.5);
    EXPECT_EQ(c.Caption(), "Bulle");
    EXPECT_EQ(c.Shape(), shEllipse);
    EXPECT_EQ(c.Options(), (TSampleOptions{soMove, soEdit}));
    EXPECT_EQ(GetBinaryProp(c, GetPropInfo(c, "DATA")), (TBytes{1, 2, 3}));
    EXPECT_EQ(GetOrdProp(c, GetPropInfo(c, "left")), -12);

    // The block's redeclared spelling and the parent's both find the property.
    TSampleBlock b;
    SetOrdProp(b, GetPropInfo(b, "offsetx"), 7);
    EXPECT_EQ(b.Offset(), 7);
    // Either spelling finds the property, and the info returned carries the block's spelling.
    EXPECT_EQ(GetPropInfo(b, "offsetX").Name, "OffsetX");

    // An unknown name raises with that name in the message, and a string set on an integer
    // property is refused.
    EXPECT_EQ(MessageOf([&] { GetPropInfo(c, "Colour"); }), "La propriété Colour n'existe pas");
    EXPECT_EQ(MessageOf([&] { SetStrProp(c, GetPropInfo(c, "Left"), "x"); }),
              "Valeur de propriété incorrecte");
}

TEST(PropertyRegistry, RefusesValuesOutsideThePropertysType) {
    TSampleControl c;
    struct {
        const char* name;
        int64_t value;
        bool ok;
    } cases[] = {{"Level", 255, true},       {"Level", 256, false},   {"Level", -1, false},
                 {"Small", -32768, true},    {"Small", 40000, false}, {"Left", INT32_MIN, true},
                 {"Left", 1LL << 31, false}, {"Shape", 2, true},      {"Shape", 3, false},
                 {"Visible", 2, false},      {"Options", 0xF, true},  {"Options", 0x10, false}};
    // Level is one unsigned byte (0 to 255), so 256 and -1 fail. Small is signed 16-bit, so 40000
    // fails, and Left is signed 32-bit, so 2^31 fails. Shape allows 0 to 2, Visible 0 or 1, and
    // Options bits up to 0xF. Accepted values must read back unchanged.
    for (auto t : cases) {
        const TPropInfo& p = GetPropInfo(c, t.name);
        if (t.ok) {
            SetOrdProp(c, p, t.value);
            EXPECT_EQ(GetOrdProp(c, p), t.value) << t.name;
        } else {
            EXPECT_THROW(SetOrdProp(c, p, t.value), EPropertyError) << t.name << " " << t.value;
        }
    }
    // 1e300 lies beyond the range of a Single, so Ratio refuses it.
    EXPECT_THROW(SetFloatProp(c, GetPropInfo(c, "Ratio"), 1e300), EPropertyError);
}

TEST(PropertyRegistry, WritesAndReadsOrdinalsAsIdentifiers) {
    TSampleControl c;
    struct {
        const char* prop;
        int64_t value;
        const char* text;
    } cases[] = {
        {"Color", clRed, "clRed"},
        {"Color", clBtnFace, "clBtnFace"},
        {"Color", 0x123456, "1193046"},
        {"Cursor", crHandPoint, "crHandPoint"},
        {"Cursor", crSize, "crSizeAll"}, // one shape, one name
        {"Cursor", crNone, "crNone"},
        {"Cursor", 5, "5"},
        {"Charset", 1, "DEFAULT_CHARSET"},
        {"Charset", 0, "ANSI_CHARSET"},
        {"Charset", 3, "3"},
        {"Visible", 1, "True"},
        {"Shape", shEllipse, "shEllipse"},
        {"Options", 0, "[]"},
        {"Options", TSampleOptions{soMove, soTurn}.Bits(), "[soMove, soTurn]"},
        {"Left", -7, "-7"},
    };
    // Each value must become its text, and that text must become the value again. Values without a
    // name stay decimal: 0x123456 is 1193046. crSize writes as crSizeAll, and crSizeAll reads back
    // as crSize.
    for (auto t : cases) {
        const TPropInfo& p = GetPropInfo(c, t.prop);
        EXPECT_EQ(OrdToText(p, t.value), t.text) << t.prop;
        EXPECT_EQ(TextToOrd(p, t.text), t.value) << t.text;
    }
    // Identifiers and keywords are matched without regard to case.
    EXPECT_EQ(TextToOrd(GetPropInfo(c, "Cursor"), "CRHANDPOINT"), crHandPoint);
    EXPECT_EQ(TextToOrd(GetPropInfo(c, "Visible"), "false"), 0);
    EXPECT_EQ(TextToOrd(GetPropInfo(c, "Options"), "[ soedit ,SOMOVE]"),
              int64_t(TSampleOptions{soMove, soEdit}.Bits()));
    // Refused: an unknown identifier or set member, a set without brackets, 300 for a byte,
    // letters after a number, "yes" for a boolean, and the name crSize.
    for (auto [prop, text] :
         std::vector<std::pair<const char*, const char*>>{{"Shape", "shCircle"},
                                                          {"Options", "[soMove, soFly]"},
                                                          {"Options", "soMove"},
                                                          {"Level", "300"},
                                                          {"Left", "12abc"},
                                                          {"Visible", "yes"},
                                                          {"Cursor", "crSize"}})
        EXPECT_THROW(TextToOrd(GetPropInfo(c, prop), text), EPropertyError) << text;
}

TEST(PropertyRegistry, SkipsDefaultsAndHonoursStoredRules) {
    TSampleControl c;
    // ShouldWriteProp decides, property by property, whether the current value would be stored.
    auto writes = [&](const char* name) { return ShouldWriteProp(c, GetPropInfo(c, name)); };
    // Nothing declared a default, so ordinals are written whatever they hold;
    // Tag declares 0, empty strings, zero floats and null references are left out.
    EXPECT_TRUE(writes("Left"));
    EXPECT_TRUE(writes("Visible"));
    EXPECT_TRUE(writes("Options"));
    EXPECT_FALSE(writes("Tag"));
    EXPECT_FALSE(writes("Angle"));
    EXPECT_FALSE(writes("Ratio"));
    EXPECT_FALSE(writes("Caption"));
    EXPECT_FALSE(writes("Anchor"));
    EXPECT_FALSE(writes("Data"));
    EXPECT_FALSE(writes("Name")); // the header carries it
    // Frame is written even while it holds its defaults.
    EXPECT_TRUE(writes("Frame"));
    EXPECT_TRUE(writes("Points")); // even when empty

    c.SetTag(1);
    c.SetAngle(30);
    c.SetCaption("x");
    c.SetHidden("never");
    TSampleControl other;
    c.SetAnchor(&other);
    EXPECT_TRUE(writes("Tag"));
    EXPECT_TRUE(writes("Angle"));
    EXPECT_TRUE(writes("Caption"));
    EXPECT_TRUE(writes("Anchor"));
    // Hidden is still not written after a value is set.
    EXPECT_FALSE(writes("Hidden"));

    // A nested object's own defaults.
    TSampleFrame& f = *c.Frame();
    // The frame's Color is skipped until it differs from its starting value.
    EXPECT_FALSE(ShouldWriteProp(f, GetPropInfo(f, "Color")));
    f.SetColor(clRed);
    EXPECT_TRUE(ShouldWriteProp(f, GetPropInfo(f, "Color")));
}

TEST(PropertyRegistry, ReachesNestedObjectsAndCollections) {
    TSampleControl c;
    int changes = 0;
    c.Frame()->OnChange = [&](TObject*) { ++changes; };
    // Each part of the path is matched without regard to case. The result pairs the object holding
    // the last property with that property's info.
    auto [holder, prop] = FindPropPath(c, "frame.COLOR");
    EXPECT_EQ(holder, c.Frame());
    SetOrdProp(*holder, *prop, TextToOrd(*prop, "clLime"));
    EXPECT_EQ(c.Frame()->Color(), clLime);
    // Setting through the path fires the frame's own OnChange once.
    EXPECT_EQ(changes, 1);
    // An unknown sub-property and a path through a non-object property both raise.
    EXPECT_THROW(FindPropPath(c, "Frame.Depth"), EPropertyError);
    EXPECT_THROW(FindPropPath(c, "Left.Depth"), EPropertyError);

    // The collection property returns the control's own collection, whose owner is the control.
    TCollection* points = GetCollectionProp(c, GetPropInfo(c, "points"));
    ASSERT_EQ(points, c.Points());
    EXPECT_EQ(points->GetOwner(), &c);
    TCollectionItem* item = points->Add();
    EXPECT_STREQ(item->ClassName(), "TSamplePoint");
    SetOrdProp(*item, GetPropInfo(*item, "x"), 4);
    SetOrdProp(*item, GetPropInfo(*item, "Y"), 9);
    EXPECT_EQ(points->ItemAs<TSamplePoint>(0)->X(), 4);
    EXPECT_EQ(points->ItemAs<TSamplePoint>(0)->Y(), 9);
}

TEST(PropertyRegistry, ReferencesAreWrittenAndResolvedByName) {
    TComponent form;
    form.SetName("Form1");
    auto* diagram = form.CreateComponent<TSampleControl>();
    diagram->SetName("Diagram1");
    auto* block = form.CreateComponent<TSampleControl>();
    block->SetName("DiagramBlock3");
    auto* inner = diagram->CreateComponent<TSampleControl>();
    inner->SetName("Inner");

    // From the form, its child is named bare. From the diagram, a sibling is named through their
    // owner as "Form1.DiagramBlock3". Null gives an empty name.
    EXPECT_EQ(ComponentReferenceName(block, &form), "DiagramBlock3");
    EXPECT_EQ(ComponentReferenceName(block, diagram), "Form1.DiagramBlock3");
    EXPECT_EQ(ComponentReferenceName(nullptr, diagram), "");

    struct {
        const TComponent* root;
        const char* text;
        TComponent* found;
    } cases[] = {
        {&form, "DiagramBlock3", block},
        {&form, "diagramblock3", block},
        {diagram, "Form1.DiagramBlock3", block},
        {diagram, "FORM1.diagramBlock3", block},
        {&form, "Diagram1.Inner", inner},
        {diagram, "Inner", inner},
        {diagram, "Form2.DiagramBlock3", nullptr},
        {&form, "Nobody", nullptr},
        {&form, "", nullptr},
    };
    // Resolution ignores case and follows "Diagram1.Inner" into a child's components. It gives
    // null for a wrong owner name, an unknown name or empty text.
    for (auto t : cases)
        EXPECT_EQ(ResolveComponentReference(t.root, t.text), t.found) << t.text;

    const TPropInfo& anchor = GetPropInfo(*diagram, "Anchor");
    SetComponentProp(*diagram, anchor, ResolveComponentReference(diagram, "Form1.DiagramBlock3"));
    EXPECT_EQ(diagram->Anchor(), block);
    // A reference to a component of the wrong class is refused.
    EXPECT_EQ(MessageOf([&] { SetComponentProp(*diagram, anchor, &form); }),
              "Valeur de propriété incorrecte");
    EXPECT_EQ(diagram->Anchor(), block);
}

TEST(PropertyRegistry, ReferencesThroughAnUnnamedOwnerAreBareNames) {
    TComponent form;
    auto* diagram = form.CreateComponent<TSampleControl>();
    auto* block = form.CreateComponent<TSampleControl>();
    block->SetName("DiagramBlock1");
    // Nothing stands before a dot that the reader could read back.
    EXPECT_EQ(ComponentReferenceName(block, diagram), "DiagramBlock1");
    EXPECT_EQ(ResolveComponentReference(diagram, "DiagramBlock1"), block);
    EXPECT_EQ(ResolveComponentReference(diagram, "DiagramBlock2"), nullptr);
}

TEST(PropertyRegistry, AssignCopiesStoredStateButNotTheNameNorViews) {
    TSampleControl target, a;
    a.SetName("Source");
    a.SetLeft(5);
    a.SetColor(clNavy);
    a.SetAngle(45);
    a.SetShape(shNone);
    a.SetOptions({soSize});
    a.SetCaption("cap");
    a.SetHidden("h");
    a.SetData({9});
    a.SetAnchor(&target);
    a.Frame()->SetWidth(3);
    static_cast<TSamplePoint*>(a.Points()->Add())->SetX(11);
    static_cast<TSamplePoint*>(a.Points()->Add())->SetY(12);

    TSampleControl b;
    b.SetName("Copy");
    AssignProperties(b, a);
    // The target keeps its own name.
    EXPECT_EQ(b.Name(), "Copy");
    EXPECT_EQ(b.Left(), 5);
    EXPECT_EQ(b.Color(), clNavy);
    EXPECT_EQ(b.Angle(), 45);
    EXPECT_EQ(b.Shape(), shNone);
    EXPECT_EQ(b.Options(), TSampleOptions{soSize});
    EXPECT_EQ(b.Caption(), "cap");
    EXPECT_EQ(b.Hidden(), ""); // never stored: a view of other state
    EXPECT_EQ(b.Data(), TBytes{9});
    // The reference is copied as the same pointer, not as a new component.
    EXPECT_EQ(b.Anchor(), &target);
    // Nested frame values and collection items are copied into b's own frame and collection.
    EXPECT_EQ(b.Frame()->Width(), 3);
    ASSERT_EQ(b.Points()->Count(), 2);
    EXPECT_EQ(b.Points()->ItemAs<TSamplePoint>(0)->X(), 11);
    EXPECT_EQ(b.Points()->ItemAs<TSamplePoint>(1)->Y(), 12);

    TSampleBlock block;
    // Copying a control into a block, its subclass, is refused with both class names in the
    // message.
    EXPECT_EQ(MessageOf([&] { AssignProperties(block, a); }),
              "Impossible d'affecter TSampleControl à TSampleBlock");
}

TEST(DefinedProperties, DeclareNamesReadersWritersAndWhetherToWrite) {
    TSampleControl c;
    auto defs = DefinedProperties(c);
    // The control defines four extra properties: the first starts empty, the second already has
    // data, the third is tied to Extra, and the fourth is binary and empty.
    ASSERT_EQ(defs.size(), 4u);
    EXPECT_EQ(defs[0].Name, "Ident");
    EXPECT_FALSE(defs[0].HasData);
    EXPECT_TRUE(defs[1].HasData);
    EXPECT_EQ(defs[2].Collection, c.Extra());
    EXPECT_TRUE(defs[3].IsBinary);
    EXPECT_FALSE(defs[3].HasData);

    TFiler filer;
    // DefineProperties fills the filer. Its Find ignores case and returns null for an unknown
    // name.
    c.DefineProperties(filer);
    filer.Find("IDENT")->Read(std::string("MYBLOCK"));
    filer.Find("collapsed")->Read(true);
    filer.Find("Blob")->Read(TBytes{0xAB});
    EXPECT_EQ(c.Ident, "MYBLOCK");
    EXPECT_TRUE(c.Collapsed);
    EXPECT_EQ(c.Data(), TBytes{0xAB});
    EXPECT_EQ(filer.Find("Nope"), nullptr);
    // A value of the wrong kind for a defined property raises EPropertyError.
    EXPECT_THROW(filer.Find("Collapsed")->Read(int64_t(1)), EPropertyError);
    EXPECT_THROW(filer.Find("Blob")->Read(std::string("x")), EPropertyError);

    auto after = DefinedProperties(c);
    EXPECT_TRUE(after[0].HasData);
    EXPECT_EQ(std::get<std::string>(after[0].Write()), "MYBLOCK");
    EXPECT_EQ(std::get<TBytes>(after[3].Write()), TBytes{0xAB});

    // For a string list, the first defined property reads and writes its lines, and Text ends each
    // line with CR LF.
    TStringList lines;
    EXPECT_FALSE(DefinedProperties(lines)[0].HasData);
    DefinedProperties(lines)[0].Read(std::vector<std::string>{"a", "b"});
    EXPECT_EQ(lines.Text(), "a\r\nb\r\n");
    EXPECT_EQ(std::get<std::vector<std::string>>(DefinedProperties(lines)[0].Write()),
              (std::vector<std::string>{"a", "b"}));
}

TEST(ClassRegistry, FindsClassesByNameAndCreatesThem) {
    RegisterClass(TSampleControl::StaticClass());
    // Registering the same class object again changes nothing.
    RegisterClass(TSampleControl::StaticClass()); // again: nothing
    RegisterClass(TSamplePoint::StaticClass());
    EXPECT_EQ(GetClass("TSampleControl"), &TSampleControl::StaticClass());
    EXPECT_EQ(GetClass("tsamplecontrol"), &TSampleControl::StaticClass());
    EXPECT_EQ(GetClass("TNothing"), nullptr);
    // FindClass raises for an unknown name, where GetClass gives null.
    EXPECT_EQ(MessageOf([] { FindClass("TNothing"); }), "Classe TNothing non trouvée");

    // A different class object under a name already used is refused, and the name still finds the
    // original.
    static const TClass impostor("TSampleControl", &TComponent::StaticClass(), nullptr, nullptr);
    EXPECT_THROW(RegisterClass(impostor), EPropertyError);
    EXPECT_EQ(GetClass("TSampleControl"), &TSampleControl::StaticClass());

    EXPECT_TRUE(TSampleBlock::StaticClass().InheritsFrom(TComponent::StaticClass()));
    EXPECT_FALSE(TSampleControl::StaticClass().InheritsFrom(TSampleBlock::StaticClass()));
    TSampleBlock b;
    EXPECT_TRUE(b.InheritsFrom(TSampleControl::StaticClass()));

    // The factory makes an instance that a named owner then holds.
    TComponent form;
    // The class is found without regard to case and the instance is created owned by the form,
    // which then finds it by name ignoring case.
    TComponent* placed = CreateOwnedComponent(FindClass("TSAMPLECONTROL"), form);
    placed->SetName("Made");
    EXPECT_EQ(form.FindComponent("made"), placed);
    EXPECT_STREQ(placed->ClassName(), "TSampleControl");
    EXPECT_EQ(placed->Owner(), &form);
    // Creating an abstract class, or a component from a class that is not one, raises
    // EClassNotFound.
    EXPECT_THROW(TPersistent::StaticClass().NewInstance(), EClassNotFound);  // abstract
    EXPECT_THROW(NewComponent(TSamplePoint::StaticClass()), EClassNotFound); // no component
}
