// Material descriptions read into an effect material: tables, the fixed-function material from a
// file shared through the material file cache, and the error of an unknown parameter type.
#include "engine/effect/ShaderException.h"
#include "engine/effectmaterial/tests/MaterialTestSupport_win.h"
#include "engine/material/Material.h"
#include "engine/text/StructuredDataText.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

class MaterialReading : public MaterialDeviceTest {
protected:
    JPtr<JMaterial2> readFile(const char* name)
    {
        JPtr<JMaterial2> mtl = material("flat.fx");
        CStructuredDataText text(openResource(name, "shaders"), true);
        mtl->read(text, "shaders");
        return mtl;
    }
};

} // namespace

TEST_F(MaterialReading, AFullDescriptionFillsTheMaterial)
{
    JPtr<JMaterial2> mtl = readFile("full.mtl");
    EXPECT_EQ(mtl->getEffect(), loadEffectValue("flat.fx", "shaders").get());
    ASSERT_NE(mtl->getMaterialValue(), nullptr);
    EXPECT_FLOAT_EQ(mtl->getMaterialValue()->getValue().Diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(mtl->getMaterialValue()->getValue().Diffuse.a, 0.25f);
    mtl->bindParameters();
    EXPECT_TRUE(mtl->hasTechnique());

    // The same material file read by a second description is shared.
    JPtr<JMaterial2> other = readFile("full.mtl");
    EXPECT_EQ(other->getMaterialValue(), mtl->getMaterialValue());
    EXPECT_EQ(loadMaterialFile("grey.txt", "shaders").get(), static_cast<JMaterial*>(mtl->getMaterialValue()));
}

TEST_F(MaterialReading, AnUnknownParameterTypeNamesTheEffect)
{
    try {
        readFile("unknown.mtl");
        ADD_FAILURE() << "read";
    } catch (const CShaderException& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown material parameter type"), std::string::npos) << e.what();
    }
}
