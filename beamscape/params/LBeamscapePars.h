#pragma once
// LBeamscapePars: the plain record of the 132 visualisation parameters, one field per parameter
// in the order of the parameter table (BeamscapeParamTable.h), followed by the background table
// that addresses the four background groups by index.
//
// The record is the unit in which parameters travel: the renderer reads its fields, the player
// and the production flows copy, compare and merge records, parameter files, show files and the
// registry group store them, and the parameter handlers are filled from and read into records.
// Operations that take a mask touch only the blocks of parameters the mask selects
// (beamscape_block_selected). A record has no lock; it belongs to the thread that uses it, the
// user-interface thread for every record that reaches the handlers.

#include <cstdint>

#include "system/defines/XAString.h"

class LArchiveBase;

// Masks in use: whole records, parameter files and resets (blocks A and C), show files (block A).
constexpr uint32_t kBeamscapeMaskAll = 0xFFFF;
constexpr uint32_t kBeamscapeMaskParameterFile = 0x1;
constexpr uint32_t kBeamscapeMaskShowFile = 0x10;

class LBeamscapePars {
public:
  static constexpr int kBackgroundCount = 4;

  // The four background groups, reached by index. Each array is one attribute of the four
  // backgrounds, so that, read as 32 pointers, entry 4 * attribute + background is that field
  // (attribute 0 switch, 1 load, 2 file name, 3 intensity, 4 to 7 size x, size y, position x,
  // position y). Every pointer points into the record that holds the table.
  struct BackgroundTable {
    int32_t* bg[kBackgroundCount];
    bool* load[kBackgroundCount];
    XAString<char>* fileName[kBackgroundCount];
    float* intensity[kBackgroundCount];
    float* sizeX[kBackgroundCount];
    float* sizeY[kBackgroundCount];
    float* posX[kBackgroundCount];
    float* posY[kBackgroundCount];
  };

  // File names empty, own background table, then the built-in defaults.
  LBeamscapePars();
  // Own background table; every value copied from other (file names shared).
  LBeamscapePars(const LBeamscapePars& other);
  // Copies the values only; the background table keeps pointing into this record.
  LBeamscapePars& operator=(const LBeamscapePars& other);
  ~LBeamscapePars();

  // Points the background table at this record's own fields.
  void InitBackgroundTable();
  // Every field takes its built-in default; file names empty. The table stays.
  void SetDefaults();
  // Every field from the committed value of its handler (doubles rounded to float).
  void ReadFromHandlers();
  // The same through each handler's edit value: the pending value inside an open transaction.
  void ReadDefaultsFromHandlers();

  // The selected blocks' values to their handlers, in one value transaction.
  void SendToHandlers(uint32_t mask) const;
  // The whole record becomes BeamscapeDefaultPars() and every handler's default.
  void SetAsDefaults() const;
  bool Equals(const LBeamscapePars& other, uint32_t mask) const;
  void CopyFrom(const LBeamscapePars& other, uint32_t mask);
  // Three-way merge: a field still equal to old's takes incoming's value, a locally changed one
  // stays.
  void Merge(const LBeamscapePars& old, const LBeamscapePars& incoming, uint32_t mask);

  // The parameter archive of the selected blocks; failures stay in the archive's error.
  void Write(LArchiveBase& archive, uint32_t mask) const;
  // Reads one parameter archive (all ids it knows, whatever the writer's mask); on any error
  // recorded in the archive the whole record is left at the built-in defaults.
  void Read(LArchiveBase& archive, bool resetFirst);
  // Stores the slot that matches the parameter's kind; false for an unknown id.
  bool SetById(uint32_t id, bool boolValue, int32_t intValue, double doubleValue, const XAString<char>& textValue);
  // The archive of the selected blocks as a byte string (it holds zero bytes); true when not
  // empty. The output is empty on failure.
  bool ToText(XAString<char>& out, uint32_t mask) const;
  // Reads the archive in text and takes over the selected blocks; false and no change when the
  // text is empty or does not read without an error.
  bool FromText(const XAString<char>& text, uint32_t mask);

  // The six OpenGL switches of the registry group "OpenGL" below BeamscapeSettingsPath().
  bool ReadOpenGlRegistry();
  bool LoadOpenGlRegistry() { return ReadOpenGlRegistry(); }
  bool WriteOpenGlRegistry() const;

  const BackgroundTable& Backgrounds() const { return m_backgrounds; }
  // Entry 0 to 31 of the table read as 32 pointers; null outside.
  void* BackgroundEntry(int index) const;

  // Block A, first run.
  int32_t o_graphics_force { 0 };
  float o_graphics_intensity { 0.0f };
  float o_graphics_size_x { 0.0f };
  float o_graphics_size_y { 0.0f };
  float o_graphics_pos_x { 0.0f };
  float o_graphics_pos_y { 0.0f };
  int32_t o_fog_force { 0 };
  float o_fog_intensity { 0.0f };
  float o_fog_min_int { 0.0f };
  float o_scanner_pos_x { 0.0f };
  float o_scanner_pos_y { 0.0f };
  int32_t o_beam_detect_force { 0 };
  float o_beam_detect_intensity { 0.0f };
  int32_t o_beam_detect_repeat { 0 };
  int32_t o_beam_tab_force { 0 };
  float o_beam_tab_intensity { 0.0f };
  float o_line_width { 0.0f };
  float o_fog_structure { 0.0f };
  float o_fog_cloud_mix { 0.0f };
  float o_fog_speed { 0.0f };
  float o_fog_dir { 0.0f };
  float o_fog_dir2 { 0.0f };
  float o_fog_rot { 0.0f };
  // Block B.
  bool o_force_generic_opengl { false };
  bool o_enhanced_lines { false };
  bool o_beam_profile { false };
  bool o_polygon_smooth { false };
  bool o_fog_3d { false };
  bool o_enhanced_lines_beam { false };
  bool o_opengl_reset { false };
  bool o_opengl_default { false };
  bool o_opengl_save_as_default { false };
  bool o_no_blending { false };
  bool o_draw_circle { false };
  bool o_draw_plane { false };
  // Block A, second run.
  bool o_simulate { false };
  bool o_sim_pos { false };
  bool o_sim_intensity { false };
  float o_sim_freqf { 0.0f };
  float o_sim_color_delayf { 0.0f };
  // Block C: the four backgrounds.
  int32_t o_bg0 { 0 };
  bool o_bg0_load { false };
  XAString<char> o_bg0_filename;
  float o_bg0_intensity { 0.0f };
  float o_bg0_size_x { 0.0f };
  float o_bg0_size_y { 0.0f };
  float o_bg0_pos_x { 0.0f };
  float o_bg0_pos_y { 0.0f };
  int32_t o_bg1 { 0 };
  bool o_bg1_load { false };
  XAString<char> o_bg1_filename;
  float o_bg1_intensity { 0.0f };
  float o_bg1_size_x { 0.0f };
  float o_bg1_size_y { 0.0f };
  float o_bg1_pos_x { 0.0f };
  float o_bg1_pos_y { 0.0f };
  int32_t o_bg2 { 0 };
  bool o_bg2_load { false };
  XAString<char> o_bg2_filename;
  float o_bg2_intensity { 0.0f };
  float o_bg2_size_x { 0.0f };
  float o_bg2_size_y { 0.0f };
  float o_bg2_pos_x { 0.0f };
  float o_bg2_pos_y { 0.0f };
  int32_t o_bg3 { 0 };
  bool o_bg3_load { false };
  XAString<char> o_bg3_filename;
  float o_bg3_intensity { 0.0f };
  float o_bg3_size_x { 0.0f };
  float o_bg3_size_y { 0.0f };
  float o_bg3_pos_x { 0.0f };
  float o_bg3_pos_y { 0.0f };
  // Block D.
  int32_t o_graphics_passes { 0 };
  float o_beam_line_width { 0.0f };
  float o_beam_tx0 { 0.0f };
  float o_beam_tx1 { 0.0f };
  float o_beam_ty { 0.0f };
  float o_beam_pow { 0.0f };
  float o_beam_glow { 0.0f };
  float o_beam_glow_pow { 0.0f };
  bool o_beam_cap { false };
  bool o_beam_cap2 { false };
  bool o_draw_text { false };
  bool o_draw_text_shadow { false };
  float o_draw_text_x { 0.0f };
  float o_draw_text_y { 0.0f };
  float o_sim_pic_freq { 0.0f };
  float o_sim_pic_speed { 0.0f };
  bool o_sim_pic_ld2000 { false };
  float o_sim_af { 0.0f };
  float o_sim_bf { 0.0f };
  int32_t o_sim_o { 0 };
  int32_t o_sim_pic_color_delay { 0 };
  float o_sim_pic_sb_up { 0.0f };
  float o_sim_pic_sb_down { 0.0f };
  bool o_fog_clouds { false };
  int32_t o_fog_cloud_coverage { 0 };
  float o_fog_cloud_sharpness { 0.0f };
  float o_fog_mul { 0.0f };
  float o_fog_scale { 0.0f };
  float o_fog_scale_x { 0.0f };
  float o_fog_scale_y { 0.0f };
  float o_fog_scale_z { 0.0f };
  int32_t o_fog_base_freqs { 0 };
  bool o_fog_3d_64 { false };
  float o_graphics_intensity_dyn_up { 0.0f };
  float o_graphics_intensity_dyn_down { 0.0f };
  float o_beam_detect_epsilon { 0.0f };
  bool o_beam_detect_texture { false };
  float o_scanner_pos_z { 0.0f };
  float o_scanner_dot_size { 0.0f };
  float o_scanner_dot_bright { 0.0f };
  float o_raum_z { 0.0f };
  float o_fakt { 0.0f };
  bool o_draw_from_file { false };
  bool o_draw_from_dsp { false };
  bool o_draw_scanner { false };
  bool o_draw_hold { false };
  bool o_draw_from_file_precompute { false };
  bool o_point_smooth { false };
  bool o_line_smooth { false };
  bool o_enable_hints { false };
  bool o_point_smooth_nicest { false };
  bool o_line_smooth_nicest { false };
  bool o_polygon_smooth_nicest { false };
  bool o_perspective_nicest { false };
  bool o_texture_bi_linear { false };
  bool o_texture_tri_linear { false };
  bool o_texture_mipmap { false };
  bool o_fog_draw_quads { false };
  int32_t o_fog_oversample { 0 };
  bool o_fog_acos { false };

private:
  // Sends every selected field to its handler's attribute, inside one value transaction.
  void SendAttribute(uint32_t mask, int32_t attribute) const;
  void ReadHandlers(bool edit);

  BackgroundTable m_backgrounds {};
};

// The current defaults of the visualisation: built-in until the user saves the current
// parameters as defaults (LBeamscapePars::SetAsDefaults). UI thread only.
// Built on first use with the other globals of the parameters (BeamscapeGlobals.cpp).
LBeamscapePars& BeamscapeDefaultPars();
