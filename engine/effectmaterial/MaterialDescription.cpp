/*
 * Walks a description once, front to back, and passes values to the target as soon as they are
 * parsed, so the target already holds the earlier values when a later error throws.
 * readMaterialDescription takes the effect file first, then the optional lighting part, then hands
 * each group keyword to readGroup, which finds the parameter names and leaves the values to
 * readEntryValue. The position lives in the text object alone, so each helper must leave it on the
 * next unread token.
 */
#include "engine/effectmaterial/MaterialDescription.h"

#include "engine/core/NameCompare.h"
#include "engine/effectmaterial/ParameterClass.h"
#include "engine/material/Material.h"
#include "engine/text/StructuredDataText.h"

namespace Tk3D {

namespace {

using Text = CStructuredDataText;

const char* const kSectionInsteadOfData = "Opening section while data is expected";

bool atKeyword(const Text& text, const char* keyword)
{
    return text.state() == Text::kElement && equalsIgnoringCase(text.token(), keyword);
}

void readFixedFunctionMaterial(Text& text, IMaterialDescriptionTarget& target)
{
    if (text.state() == Text::kSection) {
        text.beginSection();
        // This local pointer holds the material until setMaterial returns; a target that keeps the
        // material needs a reference of its own.
        JPtr<JMaterial> material(new JMaterial());
        material->readMaterialProperty(text);
        text.endSection();
        target.setMaterial(material.get());
    } else {
        target.setMaterialFile(text.getToken());
    }
}

enum class Group { Texture, Float, Float3, Float4 };

void readEntryValue(Text& text, Group group, const std::string& name, IMaterialDescriptionTarget& target)
{
    switch (group) {
    case Group::Texture:
        if (text.state() == Text::kSection)
            throw Text::exception(text, kSectionInsteadOfData);
        target.setTextureFile(name, text.getToken());
        break;
    case Group::Float:
        target.setFloat(name, text.readFloat());
        break;
    case Group::Float3: {
        float v[3];
        text.readVector3Section(v);
        target.setVector(name, CVector3f(v[0], v[1], v[2]));
        break;
    }
    case Group::Float4: {
        float v[4];
        readVector4Section(text, v);
        target.setVector4(name, CVector4f(v[0], v[1], v[2], v[3]));
        break;
    }
    }
}

// Handles both forms: "float gloss 0.5" sends one pair, while a section sends name and value pairs
// until its end shows up as kNone. An empty section sends nothing.
void readGroup(Text& text, Group group, IMaterialDescriptionTarget& target)
{
    text.nextToken(); // past the keyword
    if (text.state() != Text::kSection) {
        const std::string name = text.getToken();
        readEntryValue(text, group, name, target);
        return;
    }
    text.beginSection();
    for (;;) {
        if (text.state() == Text::kNone) {
            text.endSection();
            return;
        }
        if (text.state() == Text::kSection)
            throw Text::exception(text, kSectionInsteadOfData);
        const std::string name = text.getToken();
        readEntryValue(text, group, name, target);
    }
}

} // namespace

void readVector4Section(Text& text, float (&out)[4])
{
    text.readFloatGroup(out, 4);
}

void readMaterialDescription(Text& text, IMaterialDescriptionTarget& target)
{
    if (text.state() == Text::kSection)
        throw Text::exception(text, kSectionInsteadOfData);
    target.setEffectFile(text.getToken());

    if (atKeyword(text, "GouraudLighting")) {
        text.nextToken();
        readFixedFunctionMaterial(text, target);
    }

    static const struct {
        const char* keyword;
        Group group;
    } kGroups[] = {{"texture", Group::Texture},
                   {"float", Group::Float},
                   {"float3", Group::Float3},
                   {"float4", Group::Float4}};

    // A token that matches no keyword, or a section where a keyword belongs, reaches
    // unknownParameterType; that call cannot return, so the loop does not spin on an unread token.
    while (text.state() != Text::kNone) {
        bool taken = false;
        for (const auto& g : kGroups) {
            if (atKeyword(text, g.keyword)) {
                readGroup(text, g.group, target);
                taken = true;
                break;
            }
        }
        if (!taken)
            target.unknownParameterType();
    }
}

} // namespace Tk3D
