// Const3DS: the chunk tags of the 3DS format that the reader treats specially.
//
// The names follow the 3D Studio file toolkit's own names for the chunks. Which data a
// tag carries and how much of it comes before the sub-chunks lives in the tag table of
// File3DS.cpp; this unit only names the numbers.
// Does not: describe layouts, or list every tag 3D Studio ever wrote.
#pragma once

#include <cstdint>

namespace Tag3DS {
constexpr uint16_t M3D_VERSION = 0x0002;
constexpr uint16_t COLOR_F = 0x0010;
constexpr uint16_t COLOR_24 = 0x0011;
constexpr uint16_t LIN_COLOR_24 = 0x0012;
constexpr uint16_t LIN_COLOR_F = 0x0013;
constexpr uint16_t INT_PERCENTAGE = 0x0030;
constexpr uint16_t FLOAT_PERCENTAGE = 0x0031;
constexpr uint16_t MASTER_SCALE = 0x0100;
constexpr uint16_t BIT_MAP = 0x1100;
constexpr uint16_t SOLID_BGND = 0x1200;
constexpr uint16_t V_GRADIENT = 0x1300;
constexpr uint16_t LO_SHADOW_BIAS = 0x1400;
constexpr uint16_t HI_SHADOW_BIAS = 0x1410;
constexpr uint16_t SHADOW_MAP_SIZE = 0x1420;
constexpr uint16_t SHADOW_SAMPLES = 0x1430;
constexpr uint16_t SHADOW_RANGE = 0x1440;
constexpr uint16_t SHADOW_FILTER = 0x1450;
constexpr uint16_t RAY_BIAS = 0x1460;
constexpr uint16_t O_CONSTS = 0x1500;
constexpr uint16_t AMBIENT_LIGHT = 0x2100;
constexpr uint16_t FOG = 0x2200;
constexpr uint16_t DISTANCE_CUE = 0x2300;
constexpr uint16_t LAYER_FOG = 0x2302;
constexpr uint16_t MLIBMAGIC = 0x2D2D;
constexpr uint16_t PRJMAGIC = 0x2D3D;
constexpr uint16_t MDATA_SECTION_END = 0x3DFF;
constexpr uint16_t DEFAULT_VIEW = 0x3000;
constexpr uint16_t VIEW_TOP = 0x3010;
constexpr uint16_t VIEW_RIGHT = 0x3060;
constexpr uint16_t VIEW_USER = 0x3070;
constexpr uint16_t VIEW_CAMERA = 0x3080;
// UpdateObjectList looks for the named objects below this chunk.
constexpr uint16_t MDATA = 0x3D3D;
constexpr uint16_t MESH_VERSION = 0x3D3E;
// ParseFile walks a root with this tag, but GetMeshByIndex refuses a database rooted here.
constexpr uint16_t MLIBMAGIC_ROOT = 0x3DAA;
// Its record holds the object's name. The object counts as a mesh only when an N_TRI_OBJECT lies
// below it.
constexpr uint16_t NAMED_OBJECT = 0x4000;
// From here to OBJ_DONT_RCVSHADOW, each tag's presence directly below a named object sets one flag
// of the mesh.
constexpr uint16_t OBJ_HIDDEN = 0x4010;
constexpr uint16_t OBJ_VIS_LOFTER = 0x4011;
constexpr uint16_t OBJ_DOESNT_CAST = 0x4012;
constexpr uint16_t OBJ_MATTE = 0x4013;
constexpr uint16_t OBJ_FAST = 0x4014;
constexpr uint16_t OBJ_PROCEDURAL = 0x4015;
constexpr uint16_t OBJ_FROZEN = 0x4016;
constexpr uint16_t OBJ_DONT_RCVSHADOW = 0x4017;
constexpr uint16_t N_TRI_OBJECT = 0x4100;
constexpr uint16_t POINT_ARRAY = 0x4110;
constexpr uint16_t POINT_FLAG_ARRAY = 0x4111;
// A 16-bit count and 8 bytes per face come before its sub-chunks: material groups, smoothing
// groups and the box map.
constexpr uint16_t FACE_ARRAY = 0x4120;
constexpr uint16_t MSH_MAT_GROUP = 0x4130;
constexpr uint16_t TEX_VERTS = 0x4140;
constexpr uint16_t SMOOTH_GROUP = 0x4150;
constexpr uint16_t MESH_MATRIX = 0x4160;
constexpr uint16_t MESH_COLOR = 0x4165;
constexpr uint16_t MESH_TEXTURE_INFO = 0x4170;
constexpr uint16_t PROC_NAME = 0x4181;
constexpr uint16_t PROC_DATA = 0x4182;
constexpr uint16_t MSH_BOXMAP = 0x4190;
constexpr uint16_t N_DIRECT_LIGHT = 0x4600;
constexpr uint16_t DL_SPOTLIGHT = 0x4610;
constexpr uint16_t N_CAMERA = 0x4700;
// One of the three roots ParseFile walks; with CMAGIC, one of the two GetMeshByIndex accepts.
constexpr uint16_t M3DMAGIC = 0x4D4D;
constexpr uint16_t XDATA_SECTION = 0x8000;
// Below a chunk with this tag the walk reads in extra-data mode, where a bad sub-chunk ends the
// entry rather than the file.
constexpr uint16_t XDATA_ENTRY = 0x8001;
// The lowest tag extra-data mode accepts; any tag from here to XDATA_LAST is walked.
constexpr uint16_t XDATA_APPNAME = 0x8002;
constexpr uint16_t XDATA_STRING = 0x8003;
constexpr uint16_t XDATA_GROUP = 0x8009;
constexpr uint16_t XDATA_LAST = 0x800F;  // the highest tag an extra-data entry may hold
// Never read from a file: AssignParentNames makes or rewrites it below a node header.
constexpr uint16_t PARENT_NAME = 0x80F0;
constexpr uint16_t MAT_NAME = 0xA000;
constexpr uint16_t MAT_MAPNAME = 0xA300;
constexpr uint16_t MAT_ENTRY = 0xAFFF;
// Its direct children with node tags make up the node list.
constexpr uint16_t KFDATA = 0xB000;
// Below the OBJECT_NODE_TAG to SPOTLIGHT_NODE_TAG range that IsNodeTag checks, so it stays out of
// the node list.
constexpr uint16_t AMBIENT_NODE_TAG = 0xB001;
constexpr uint16_t OBJECT_NODE_TAG = 0xB002;
constexpr uint16_t CAMERA_NODE_TAG = 0xB003;
constexpr uint16_t TARGET_NODE_TAG = 0xB004;
constexpr uint16_t LIGHT_NODE_TAG = 0xB005;
constexpr uint16_t L_TARGET_NODE_TAG = 0xB006;
constexpr uint16_t SPOTLIGHT_NODE_TAG = 0xB007;
constexpr uint16_t KFSEG = 0xB008;
constexpr uint16_t KFCURTIME = 0xB009;
constexpr uint16_t KFHDR = 0xB00A;
// Its record holds a name, two 16-bit values, then the parent ID, -1 for none.
constexpr uint16_t NODE_HDR = 0xB010;
constexpr uint16_t INSTANCE_NAME = 0xB011;
// Keys carry 3 reals for position, scale and colour, 4 for rotation, and 1 for field of view,
// roll, hotspot and falloff. Hide keys carry none, and morph keys carry a text.
constexpr uint16_t POS_TRACK_TAG = 0xB020;
constexpr uint16_t ROT_TRACK_TAG = 0xB021;
constexpr uint16_t SCL_TRACK_TAG = 0xB022;
constexpr uint16_t FOV_TRACK_TAG = 0xB023;
constexpr uint16_t ROLL_TRACK_TAG = 0xB024;
constexpr uint16_t COL_TRACK_TAG = 0xB025;
constexpr uint16_t MORPH_TRACK_TAG = 0xB026;
constexpr uint16_t HOT_TRACK_TAG = 0xB027;
constexpr uint16_t FALL_TRACK_TAG = 0xB028;
constexpr uint16_t HIDE_TRACK_TAG = 0xB029;
// When any node lacks this chunk, all nodes are numbered afresh in list order.
constexpr uint16_t NODE_ID = 0xB030;
// The other root that both the walk and GetMeshByIndex accept.
constexpr uint16_t CMAGIC = 0xC23D;
}  // namespace Tag3DS
