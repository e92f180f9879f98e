#pragma once

// The GL the engine and the scenes draw with: OpenGL 1.1 and GLU, about seventy entry points
// (immediate-mode triangles and quads, client arrays, the matrix stacks, up to eight lights
// with colour material, sphere-map texture coordinates, modulate, blending, depth, copies
// into textures, bitmap text in display lists).
//
// Desktop builds include the system's GL here and call it directly. With KIVERA_GLES2 (the
// web, and the same path on Linux for testing against Mesa) the ES 2 context has no fixed
// function pipeline, so the names below are mapped onto GLDrawGLES2.cpp, which draws that
// subset with its own shaders. It does not do the rest of GL 1.1: no fog, stencil test,
// texture matrix, spot lights, two-sided lighting, flat shading, or texture modes other
// than modulate; display lists hold bitmaps only (what the font compiles).

#ifndef KIVERA_GLES2

#include <GL/gl.h>
#include <GL/glu.h>

#else

#include <GLES2/gl2.h>

typedef double GLdouble;
typedef void(GL_APIENTRYP PFNGLBLITFRAMEBUFFERPROC)(GLint, GLint, GLint, GLint, GLint, GLint,
                                                    GLint, GLint, GLbitfield, GLenum);

// The GL 1.1 names (and the few later ones the desktop picture uses) ES 2 does not define.
#define GL_QUADS 0x0007
#define GL_COMPILE 0x1300
#define GL_LIGHTING_BIT 0x00000040
#define GL_LIST_BIT 0x00020000
#define GL_ALL_ATTRIB_BITS 0xFFFFFFFF
#define GL_LIGHTING 0x0B50
#define GL_COLOR_MATERIAL 0x0B57
#define GL_NORMALIZE 0x0BA1
#define GL_LIGHT0 0x4000
#define GL_LIGHT7 0x4007
#define GL_AMBIENT 0x1200
#define GL_DIFFUSE 0x1201
#define GL_SPECULAR 0x1202
#define GL_POSITION 0x1203
#define GL_EMISSION 0x1600
#define GL_SHININESS 0x1601
#define GL_MODELVIEW 0x1700
#define GL_PROJECTION 0x1701
#define GL_SMOOTH 0x1D01
#define GL_PERSPECTIVE_CORRECTION_HINT 0x0C50
#define GL_S 0x2000
#define GL_T 0x2001
#define GL_TEXTURE_GEN_S 0x0C60
#define GL_TEXTURE_GEN_T 0x0C61
#define GL_TEXTURE_GEN_MODE 0x2500
#define GL_SPHERE_MAP 0x2402
#define GL_MODULATE 0x2100
#define GL_TEXTURE_ENV 0x2300
#define GL_TEXTURE_ENV_MODE 0x2200
#define GL_CLAMP 0x2900
#define GL_VERTEX_ARRAY 0x8074
#define GL_NORMAL_ARRAY 0x8075
#define GL_TEXTURE_COORD_ARRAY 0x8078
#define GL_PACK_ROW_LENGTH 0x0D02
#define GL_RGB8 0x8051
#define GL_DEPTH24_STENCIL8 0x88F0
#define GL_DEPTH_STENCIL_ATTACHMENT 0x821A
#define GL_READ_FRAMEBUFFER 0x8CA8
#define GL_DRAW_FRAMEBUFFER 0x8CA9

// Compiles the shaders and buffers in the current ES 2 context and sets the GL 1.1 defaults;
// false (reason on stderr) when the driver refuses them. Call again after making a new
// context current: the emulated state starts over as GL's own would.
bool StartGLES2Draw();

void GLES2Begin(GLenum mode);
void GLES2End();
void GLES2Vertex3f(GLfloat x, GLfloat y, GLfloat z);
void GLES2Normal3f(GLfloat x, GLfloat y, GLfloat z);
void GLES2TexCoord2f(GLfloat s, GLfloat t);
void GLES2Color4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void GLES2Color3f(GLfloat red, GLfloat green, GLfloat blue);
void GLES2Enable(GLenum cap);
void GLES2Disable(GLenum cap);
GLboolean GLES2IsEnabled(GLenum cap);
void GLES2MatrixMode(GLenum mode);
void GLES2LoadIdentity();
void GLES2PushMatrix();
void GLES2PopMatrix();
void GLES2Translatef(GLfloat x, GLfloat y, GLfloat z);
void GLES2Rotatef(GLfloat degrees, GLfloat x, GLfloat y, GLfloat z);
void GLES2Ortho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                GLdouble zFar);
void GLES2Perspective(GLdouble fovyDegrees, GLdouble aspect, GLdouble zNear, GLdouble zFar);
void GLES2LookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX, GLdouble centreY,
                 GLdouble centreZ, GLdouble upX, GLdouble upY, GLdouble upZ);
void GLES2Lightfv(GLenum light, GLenum name, const GLfloat* values);
void GLES2Materialfv(GLenum face, GLenum name, const GLfloat* values);
void GLES2Materialf(GLenum face, GLenum name, GLfloat value);
void GLES2EnableClientState(GLenum array);
void GLES2DisableClientState(GLenum array);
void GLES2VertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void GLES2NormalPointer(GLenum type, GLsizei stride, const void* pointer);
void GLES2TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void GLES2DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void GLES2TexEnvi(GLenum target, GLenum name, GLint value);
void GLES2TexGenf(GLenum coord, GLenum name, GLfloat value);
void GLES2ShadeModel(GLenum mode);
void GLES2Hint(GLenum target, GLenum mode);
void GLES2ClearDepth(GLdouble depth);
void GLES2TexParameteri(GLenum target, GLenum name, GLint value);
void GLES2TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                     GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels);
GLint GLES2Build2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                          GLenum format, GLenum type, const void* pixels);
void GLES2GetIntegerv(GLenum name, GLint* values);
void GLES2PixelStorei(GLenum name, GLint value);
void GLES2ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     void* pixels);
void GLES2PushAttrib(GLbitfield mask);
void GLES2PopAttrib();
GLuint GLES2GenLists(GLsizei range);
void GLES2NewList(GLuint list, GLenum mode);
void GLES2EndList();
void GLES2ListBase(GLuint base);
void GLES2CallLists(GLsizei count, GLenum type, const void* lists);
void GLES2Bitmap(GLsizei width, GLsizei height, GLfloat xOrigin, GLfloat yOrigin, GLfloat xMove,
                 GLfloat yMove, const GLubyte* bitmap);
void GLES2RasterPos2f(GLfloat x, GLfloat y);
void GLES2Scissor(GLint x, GLint y, GLsizei width, GLsizei height);

// GLDrawGLES2.cpp itself calls the ES 2 functions of the same names.
#ifndef KIVERA_GLES2_DRAW_SOURCE
#define glBegin GLES2Begin
#define glEnd GLES2End
#define glVertex3f GLES2Vertex3f
#define glNormal3f GLES2Normal3f
#define glTexCoord2f GLES2TexCoord2f
#define glColor4f GLES2Color4f
#define glColor3f GLES2Color3f
#define glEnable GLES2Enable
#define glDisable GLES2Disable
#define glIsEnabled GLES2IsEnabled
#define glMatrixMode GLES2MatrixMode
#define glLoadIdentity GLES2LoadIdentity
#define glPushMatrix GLES2PushMatrix
#define glPopMatrix GLES2PopMatrix
#define glTranslatef GLES2Translatef
#define glRotatef GLES2Rotatef
#define glOrtho GLES2Ortho
#define gluPerspective GLES2Perspective
#define gluLookAt GLES2LookAt
#define glLightfv GLES2Lightfv
#define glMaterialfv GLES2Materialfv
#define glMaterialf GLES2Materialf
#define glEnableClientState GLES2EnableClientState
#define glDisableClientState GLES2DisableClientState
#define glVertexPointer GLES2VertexPointer
#define glNormalPointer GLES2NormalPointer
#define glTexCoordPointer GLES2TexCoordPointer
#define glDrawElements GLES2DrawElements
#define glTexEnvi GLES2TexEnvi
#define glTexGenf GLES2TexGenf
#define glShadeModel GLES2ShadeModel
#define glHint GLES2Hint
#define glClearDepth GLES2ClearDepth
#define glTexParameteri GLES2TexParameteri
#define glTexImage2D GLES2TexImage2D
#define gluBuild2DMipmaps GLES2Build2DMipmaps
#define glGetIntegerv GLES2GetIntegerv
#define glPixelStorei GLES2PixelStorei
#define glReadPixels GLES2ReadPixels
#define glPushAttrib GLES2PushAttrib
#define glPopAttrib GLES2PopAttrib
#define glGenLists GLES2GenLists
#define glNewList GLES2NewList
#define glEndList GLES2EndList
#define glListBase GLES2ListBase
#define glCallLists GLES2CallLists
#define glBitmap GLES2Bitmap
#define glRasterPos2f GLES2RasterPos2f
#define glScissor GLES2Scissor
#endif

#endif
