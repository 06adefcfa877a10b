// JPictureSheet: the scene node that draws a picture image (JPictureSheetImage) with the effect
// "ui.fx" of the folder "shaders". The image covers its rectangle in the sheet's space (document
// pixels for PSD scenes); the sheet's transform and its ancestors' place it on the screen.
//
// The effect's parameter of the external semantic "tex" receives each tile's texture; its
// techniques draw the XYZ/TEX1 triangle fans of the tiles. Pictures that multiply what lies behind
// them (multiply layers) are drawn with the material's multiplying blend, the others with the
// engine's alpha blend.
//
// Script: the property "Image" (get: the image; put: an engine object, kept when it is a picture
// image, else the sheet is left without one).
#pragma once

#include "engine/effectmaterial/Material2_win.h"
#include "engine/scene/Node.h"
#include "engine/sheets/PictureSheetImage_win.h"

namespace Tk3D {

class JPictureSheet : public JNode {
public:
    // A sheet showing `image` (may be null), with a new material over "ui.fx" whose "color" is
    // opaque white. Raises the resource search's error when the effect is missing.
    explicit JPictureSheet(JPictureSheetImage* image = nullptr);
    // Clone copy: the node, no texture binding, the image and the material through the clone rule
    // (shared unless marked duplicate-on-clone).
    JPictureSheet(const JPictureSheet& source, CloneMap* map);
    ~JPictureSheet() override;
    TK3D_SCENE_CLONE(JPictureSheet)

    // Binds the material's "tex" parameter and its blend to the image, then the node's validation.
    void validate() override;
    // The node's behaviour, then the texture binding goes.
    void onInvalidate() override;
    // The sheet, then its material and image.
    void setChanged(bool changed) override;
    // Draws the tiles once per pass of the material, in the node's fixed-function light scope.
    void render(bool soundFlag, IRenderContext* context) override;

    // Widens the box by the image's rectangle (left, top, 0)-(right, bottom, 0), after bringing the
    // sheet and the image up to date; nothing without an image.
    virtual void getRect(CBoundingBoxf& box);

    // Invalidates the sheet and shows `image` (may be null).
    void setImage(JPictureSheetImage* image);
    JPtr<JPictureSheetImage> getImage() const { return m_image; }
    JMaterial2* material() const { return m_material.get(); }
    // Invalidates the sheet and draws it with `material` from now on (std::invalid_argument for
    // null); copies of one template each get their own material this way.
    void setMaterial(JMaterial2* material);
    JMaterial2::JExternalSemantic* textureBinding() const { return m_binding.get(); }

    // Draws every tile of the image that has a texture, handing each tile's texture to `binding`'s
    // effect parameter first.
    void drawTiles(JMaterial2::JExternalSemantic* binding);

protected:
    const CDispatchTable* dispatchTable() const override;
    // Replaces the shown image without invalidating the sheet (for validation steps).
    void assignImage(JPictureSheetImage* image) { m_image = image; }

private:
    JPtr<JMaterial2::JExternalSemantic> m_binding;
    JPtr<JPictureSheetImage> m_image;
    JPtr<JMaterial2> m_material;
};

} // namespace Tk3D
