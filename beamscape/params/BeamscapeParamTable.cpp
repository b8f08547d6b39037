/*
 * Describes each visualisation parameter in one constant row: its number, name, id, value range
 * and the member of LBeamscapePars that holds it. The Row overloads build the rows at compile
 * time, with the member's type choosing the kind. Rows are reached by index, which is the number
 * minus one, or by a linear search for id or name. A second table splits the numbers into runs,
 * and a run's group word decides whether beamscape_param_key uses the name or the id. Both tables
 * have to be kept in step when a parameter is added.
 */
#include "beamscape/params/BeamscapeParamTable.h"

#include "platform/fs/FileApi.h"
#include "system/defines/StrFunctions.h"

namespace {

using P = LBeamscapePars;

// One constructor per field type: the member pointer's type decides the row's kind.
constexpr LBeamscapeParamRow Row(int32_t number, const char* name, uint32_t id, int32_t P::*field, double defaultValue, double min, double max, double step)
{
  // Only the int32_t member pointer is set and the other three are null, so a reader must look at
  // the kind before choosing a pointer. Default, limits and step are doubles for integers too:
  // o_graphics_force runs from 0 to 2 with a step of 0.01, which an integer field could not hold.
  return { number, name, id, BeamscapeParamKind::Int, defaultValue, min, max, step, 0, 0, field, nullptr, nullptr, nullptr };
}

// Takes the same argument list as the integer version apart from the member pointer. Changing a
// field between int32_t and bool therefore still compiles and silently changes the kind of its
// row.
constexpr LBeamscapeParamRow Row(int32_t number, const char* name, uint32_t id, bool P::*field, double defaultValue, double min, double max, double step)
{
  // Truth values use the numeric columns as well, with 0 and 1 as the limits and as the possible
  // defaults.
  return { number, name, id, BeamscapeParamKind::Bool, defaultValue, min, max, step, 0, 0, nullptr, field, nullptr, nullptr };
}

// The two extra arguments make this overload distinct: turning an integer field into a float
// without adding the digit counts to its row does not compile.
constexpr LBeamscapeParamRow Row(int32_t number, const char* name, uint32_t id, float P::*field, double defaultValue, double min, double max, double step,
  int32_t intDigits, int32_t decimals)
{
  // The kind is called Double, but the member is a float. The row keeps the default in double
  // precision, so 0.85 from the table and 0.85 read back from the field are not exactly equal.
  return { number, name, id, BeamscapeParamKind::Double, defaultValue, min, max, step, intDigits, decimals, nullptr, nullptr, field, nullptr };
}

// Text rows start empty; the maximum is the text's maximum length in letters. The four texts are
// the pictures' paths: they take any path the file layer takes.
constexpr LBeamscapeParamRow Row(int32_t number, const char* name, uint32_t id, XAString<char> P::*field, double maxLength)
{
  // The length limit sits in the max column, where the other kinds keep their largest value, so
  // code that clamps numbers must not treat a text row like the rest. Default, min and step are 0
  // and mean nothing here.
  return { number, name, id, BeamscapeParamKind::Text, 0.0, 0.0, maxLength, 0.0, 0, 0, nullptr, nullptr, nullptr, field };
}

} // namespace

// Number, name, id, field, default, min, max, step and, for doubles, integer digits and decimals.
constexpr LBeamscapeParamRow BeamscapeParamRows[kBeamscapeParamCount] = {
  // Block A, first run: graphics, fog, scanner position, beam detection and beam table, line width,
  // fog structure and motion.
  Row(1, "o_graphics_force", 0x1100, &P::o_graphics_force, 2, 0, 2, 0.01),
  Row(2, "o_graphics_intensity", 0x1110, &P::o_graphics_intensity, 1, 0, 9, 0.001, 1, 4),
  Row(3, "o_graphics_size_x", 0x1120, &P::o_graphics_size_x, 1, -10, 10, 0.001, 1, 4),
  Row(4, "o_graphics_size_y", 0x1130, &P::o_graphics_size_y, 1, -10, 10, 0.001, 1, 4),
  Row(5, "o_graphics_pos_x", 0x1140, &P::o_graphics_pos_x, 0, -10, 10, 0.001, 1, 4),
  Row(6, "o_graphics_pos_y", 0x1150, &P::o_graphics_pos_y, 0, -10, 10, 0.001, 1, 4),
  Row(7, "o_fog_force", 0x1200, &P::o_fog_force, 2, 0, 2, 0.01),
  Row(8, "o_fog_intensity", 0x1210, &P::o_fog_intensity, 1, 0, 9, 0.001, 1, 4),
  Row(9, "o_fog_min_int", 0x1220, &P::o_fog_min_int, 1, 0, 9, 0.001, 1, 4),
  Row(10, "o_scanner_pos_x", 0x1230, &P::o_scanner_pos_x, 0, -10, 10, 0.001, 1, 4),
  Row(11, "o_scanner_pos_y", 0x1240, &P::o_scanner_pos_y, 0, -10, 10, 0.001, 1, 4),
  Row(12, "o_beam_detect_force", 0x1300, &P::o_beam_detect_force, 2, 0, 2, 0.01),
  Row(13, "o_beam_detect_intensity", 0x1310, &P::o_beam_detect_intensity, 1, 0, 9, 0.001, 1, 4),
  Row(14, "o_beam_detect_repeat", 0x1320, &P::o_beam_detect_repeat, 0, -100, 100, 0.01),
  Row(15, "o_beam_tab_force", 0x1400, &P::o_beam_tab_force, 2, 0, 2, 0.01),
  Row(16, "o_beam_tab_intensity", 0x1410, &P::o_beam_tab_intensity, 1, 0, 9, 0.001, 1, 4),
  Row(17, "o_line_width", 0x2000, &P::o_line_width, 2, 0, 99, 0.001, 1, 4),
  Row(18, "o_fog_structure", 0x3000, &P::o_fog_structure, 1, 0, 1, 0.001, 1, 4),
  Row(19, "o_fog_cloud_mix", 0x3010, &P::o_fog_cloud_mix, 0.3, 0, 1, 0.001, 1, 4),
  Row(20, "o_fog_speed", 0x3020, &P::o_fog_speed, 0.05, -1000000, 1000000, 0.0001, 3, 4),
  Row(21, "o_fog_dir", 0x3030, &P::o_fog_dir, -70, -360, 360, 0.1, 3, 4),
  Row(22, "o_fog_dir2", 0x3040, &P::o_fog_dir2, 20, -360, 360, 0.1, 3, 4),
  Row(23, "o_fog_rot", 0x3050, &P::o_fog_rot, 29.12, -360, 360, 0.1, 3, 4),
  // Block B: OpenGL switches and tests.
  Row(24, "o_force_generic_opengl", 0x4000, &P::o_force_generic_opengl, 0, 0, 1, 0.1),
  Row(25, "o_enhanced_lines", 0x4010, &P::o_enhanced_lines, 1, 0, 1, 0.1),
  Row(26, "o_beam_profile", 0x4020, &P::o_beam_profile, 0, 0, 1, 0.1),
  Row(27, "o_polygon_smooth", 0x4030, &P::o_polygon_smooth, 1, 0, 1, 0.1),
  Row(28, "o_fog_3d", 0x4040, &P::o_fog_3d, 0, 0, 1, 0.1),
  Row(29, "o_enhanced_lines_beam", 0x4050, &P::o_enhanced_lines_beam, 0, 0, 1, 0.1),
  Row(30, "o_opengl_reset", 0x4100, &P::o_opengl_reset, 0, 0, 1, 0.1),
  Row(31, "o_opengl_default", 0x4110, &P::o_opengl_default, 0, 0, 1, 0.1),
  Row(32, "o_opengl_save_as_default", 0x4120, &P::o_opengl_save_as_default, 0, 0, 1, 0.1),
  Row(33, "o_no_blending", 0x4200, &P::o_no_blending, 0, 0, 1, 0.1),
  Row(34, "o_draw_circle", 0x5000, &P::o_draw_circle, 0, 0, 1, 0.1),
  Row(35, "o_draw_plane", 0x5010, &P::o_draw_plane, 0, 0, 1, 0.1),
  // Block A, second run: scanner simulation.
  Row(36, "o_simulate", 0x6000, &P::o_simulate, 1, 0, 1, 0.1),
  Row(37, "o_sim_pos", 0x6010, &P::o_sim_pos, 1, 0, 1, 0.1),
  Row(38, "o_sim_intensity", 0x6020, &P::o_sim_intensity, 1, 0, 1, 0.1),
  Row(39, "o_sim_freqf", 0x6110, &P::o_sim_freqf, 1, 0, 100, 0.001, 3, 4),
  Row(40, "o_sim_color_delayf", 0x6120, &P::o_sim_color_delayf, 0.85, 0, 4, 0.0005, 2, 4),
  // Block C: the four backgrounds, eight parameters each.
  Row(41, "o_bg0", 0x7100, &P::o_bg0, 2, 0, 2, 0.01),
  Row(42, "o_bg0_load", 0x7110, &P::o_bg0_load, 0, 0, 1, 0.1),
  Row(43, "o_bg0_filename", 0x7120, &P::o_bg0_filename, kMaxPathLetters),
  Row(44, "o_bg0_intensity", 0x7130, &P::o_bg0_intensity, 1, 0, 9, 0.001, 1, 4),
  Row(45, "o_bg0_size_x", 0x7140, &P::o_bg0_size_x, 1, -10, 10, 0.001, 1, 4),
  Row(46, "o_bg0_size_y", 0x7150, &P::o_bg0_size_y, 1, -10, 10, 0.001, 1, 4),
  Row(47, "o_bg0_pos_x", 0x7160, &P::o_bg0_pos_x, 0, -20, 20, 0.001, 1, 4),
  Row(48, "o_bg0_pos_y", 0x7170, &P::o_bg0_pos_y, 0, -20, 20, 0.001, 1, 4),
  Row(49, "o_bg1", 0x7200, &P::o_bg1, 2, 0, 2, 0.01),
  Row(50, "o_bg1_load", 0x7210, &P::o_bg1_load, 0, 0, 1, 0.1),
  Row(51, "o_bg1_filename", 0x7220, &P::o_bg1_filename, kMaxPathLetters),
  Row(52, "o_bg1_intensity", 0x7230, &P::o_bg1_intensity, 1, 0, 9, 0.001, 1, 4),
  Row(53, "o_bg1_size_x", 0x7240, &P::o_bg1_size_x, 1, -10, 10, 0.001, 1, 4),
  Row(54, "o_bg1_size_y", 0x7250, &P::o_bg1_size_y, 1, -10, 10, 0.001, 1, 4),
  Row(55, "o_bg1_pos_x", 0x7260, &P::o_bg1_pos_x, 0, -20, 20, 0.001, 1, 4),
  Row(56, "o_bg1_pos_y", 0x7270, &P::o_bg1_pos_y, 0, -20, 20, 0.001, 1, 4),
  Row(57, "o_bg2", 0x7300, &P::o_bg2, 2, 0, 2, 0.01),
  Row(58, "o_bg2_load", 0x7310, &P::o_bg2_load, 0, 0, 1, 0.1),
  Row(59, "o_bg2_filename", 0x7320, &P::o_bg2_filename, kMaxPathLetters),
  Row(60, "o_bg2_intensity", 0x7330, &P::o_bg2_intensity, 1, 0, 9, 0.001, 1, 4),
  Row(61, "o_bg2_size_x", 0x7340, &P::o_bg2_size_x, 1, -10, 10, 0.001, 1, 4),
  Row(62, "o_bg2_size_y", 0x7350, &P::o_bg2_size_y, 1, -10, 10, 0.001, 1, 4),
  Row(63, "o_bg2_pos_x", 0x7360, &P::o_bg2_pos_x, 0, -20, 20, 0.001, 1, 4),
  Row(64, "o_bg2_pos_y", 0x7370, &P::o_bg2_pos_y, 0, -20, 20, 0.001, 1, 4),
  Row(65, "o_bg3", 0x7400, &P::o_bg3, 2, 0, 2, 0.01),
  Row(66, "o_bg3_load", 0x7410, &P::o_bg3_load, 0, 0, 1, 0.1),
  Row(67, "o_bg3_filename", 0x7420, &P::o_bg3_filename, kMaxPathLetters),
  Row(68, "o_bg3_intensity", 0x7430, &P::o_bg3_intensity, 1, 0, 9, 0.001, 1, 4),
  Row(69, "o_bg3_size_x", 0x7440, &P::o_bg3_size_x, 1, -10, 10, 0.001, 1, 4),
  Row(70, "o_bg3_size_y", 0x7450, &P::o_bg3_size_y, 1, -10, 10, 0.001, 1, 4),
  Row(71, "o_bg3_pos_x", 0x7460, &P::o_bg3_pos_x, 0, -20, 20, 0.001, 1, 4),
  Row(72, "o_bg3_pos_y", 0x7470, &P::o_bg3_pos_y, 0, -20, 20, 0.001, 1, 4),
  // Block D: advanced drawing, simulation, fog, text and OpenGL quality values.
  Row(73, "o_graphics_passes", 0x10010, &P::o_graphics_passes, 1, 1, 10, 0.01),
  Row(74, "o_beam_line_width", 0x21015, &P::o_beam_line_width, 2, 0, 99, 0.001, 1, 4),
  Row(75, "o_beam_tx0", 0x21020, &P::o_beam_tx0, 0, -99, 99, 0.001, 1, 4),
  Row(76, "o_beam_tx1", 0x21030, &P::o_beam_tx1, 1, -99, 99, 0.001, 1, 4),
  Row(77, "o_beam_ty", 0x21040, &P::o_beam_ty, 0.5, -99, 99, 0.001, 1, 4),
  Row(78, "o_beam_pow", 0x21050, &P::o_beam_pow, 1, 0, 99, 0.001, 1, 4),
  Row(79, "o_beam_glow", 0x21060, &P::o_beam_glow, 0, 0, 1, 0.001, 1, 4),
  Row(80, "o_beam_glow_pow", 0x21070, &P::o_beam_glow_pow, 1, 0, 99, 0.001, 1, 4),
  Row(81, "o_beam_cap", 0x21080, &P::o_beam_cap, 0, 0, 1, 0.1),
  Row(82, "o_beam_cap2", 0x21090, &P::o_beam_cap2, 0, 0, 1, 0.1),
  Row(83, "o_draw_text", 0x9007, &P::o_draw_text, 0, 0, 1, 0.1),
  Row(84, "o_draw_text_shadow", 0x9008, &P::o_draw_text_shadow, 1, 0, 1, 0.1),
  Row(85, "o_draw_text_x", 0x9009, &P::o_draw_text_x, 0, -100, 100, 0.0001, 3, 4),
  Row(86, "o_draw_text_y", 0x9010, &P::o_draw_text_y, 0, -100, 100, 0.0001, 3, 4),
  Row(87, "o_sim_pic_freq", 0x11100, &P::o_sim_pic_freq, 30, 0, 999, 0.001, 3, 4),
  Row(88, "o_sim_pic_speed", 0x11110, &P::o_sim_pic_speed, 1, 0.001, 10, 0.001, 3, 4),
  Row(89, "o_sim_pic_ld2000", 0x11120, &P::o_sim_pic_ld2000, 0, 0, 1, 0.1),
  Row(90, "o_sim_af", 0x11220, &P::o_sim_af, 1.05, -10, 10, 0.0001, 2, 4),
  Row(91, "o_sim_bf", 0x11230, &P::o_sim_bf, 1.11, -10, 10, 0.0001, 2, 4),
  Row(92, "o_sim_o", 0x11260, &P::o_sim_o, 4, 1, 16, 0.01),
  Row(93, "o_sim_pic_color_delay", 0x11270, &P::o_sim_pic_color_delay, 3, 0, 32, 0.01),
  Row(94, "o_sim_pic_sb_up", 0x11280, &P::o_sim_pic_sb_up, 0, 0, 1, 0.0001, 1, 4),
  Row(95, "o_sim_pic_sb_down", 0x11290, &P::o_sim_pic_sb_down, 0, 0, 1, 0.0001, 1, 4),
  Row(96, "o_fog_clouds", 0x91200, &P::o_fog_clouds, 1, 0, 1, 0.1),
  Row(97, "o_fog_cloud_coverage", 0x91205, &P::o_fog_cloud_coverage, 115, 0, 255, 0.01),
  Row(98, "o_fog_cloud_sharpness", 0x91206, &P::o_fog_cloud_sharpness, 0.97, 0, 1, 0.0001, 1, 4),
  Row(99, "o_fog_mul", 0x91207, &P::o_fog_mul, 1.4, 0, 8, 0.001, 1, 4),
  Row(100, "o_fog_scale", 0x91211, &P::o_fog_scale, 1, -1000000, 1000000, 0.0001, 3, 4),
  Row(101, "o_fog_scale_x", 0x91212, &P::o_fog_scale_x, 1, -1000000, 1000000, 0.0001, 3, 4),
  Row(102, "o_fog_scale_y", 0x91213, &P::o_fog_scale_y, 1, -1000000, 1000000, 0.0001, 3, 4),
  Row(103, "o_fog_scale_z", 0x91214, &P::o_fog_scale_z, 1, -1000000, 1000000, 0.0001, 3, 4),
  Row(104, "o_fog_base_freqs", 0x91208, &P::o_fog_base_freqs, 3, 0, 8, 0.01),
  Row(105, "o_fog_3d_64", 0x91215, &P::o_fog_3d_64, 0, 0, 1, 0.1),
  Row(106, "o_graphics_intensity_dyn_up", 0x91224, &P::o_graphics_intensity_dyn_up, 4, 1, 99, 0.001, 1, 4),
  Row(107, "o_graphics_intensity_dyn_down", 0x91225, &P::o_graphics_intensity_dyn_down, 0.5, 0, 1, 0.001, 1, 4),
  Row(108, "o_beam_detect_epsilon", 0x91250, &P::o_beam_detect_epsilon, 0.0002, 0, 1, 0.000001, 1, 4),
  Row(109, "o_beam_detect_texture", 0x91260, &P::o_beam_detect_texture, 1, 0, 1, 0.1),
  Row(110, "o_scanner_pos_z", 0x2002, &P::o_scanner_pos_z, 0, -1000000, 1000000, 0.0001, 3, 4),
  Row(111, "o_scanner_dot_size", 0x2003, &P::o_scanner_dot_size, 4, 0, 1000, 0.001, 2, 3),
  Row(112, "o_scanner_dot_bright", 0x2004, &P::o_scanner_dot_bright, 1, 0, 10, 0.001, 2, 3),
  Row(113, "o_raum_z", 0x93002, &P::o_raum_z, 1, -1000000, 1000000, 0.0001, 3, 4),
  Row(114, "o_fakt", 0x94005, &P::o_fakt, 0, 0, 99, 0.001, 1, 4),
  Row(115, "o_draw_from_file", 0x9001, &P::o_draw_from_file, 0, 0, 1, 0.1),
  Row(116, "o_draw_from_dsp", 0x9002, &P::o_draw_from_dsp, 0, 0, 1, 0.1),
  Row(117, "o_draw_scanner", 0x9003, &P::o_draw_scanner, 1, 0, 1, 0.1),
  Row(118, "o_draw_hold", 0x9030, &P::o_draw_hold, 0, 0, 1, 0.1),
  Row(119, "o_draw_from_file_precompute", 0x9040, &P::o_draw_from_file_precompute, 0, 0, 1, 0.1),
  Row(120, "o_point_smooth", 0x10099, &P::o_point_smooth, 1, 0, 1, 0.1),
  Row(121, "o_line_smooth", 0x10098, &P::o_line_smooth, 1, 0, 1, 0.1),
  Row(122, "o_enable_hints", 0x10100, &P::o_enable_hints, 1, 0, 1, 0.1),
  Row(123, "o_point_smooth_nicest", 0x10110, &P::o_point_smooth_nicest, 1, 0, 1, 0.1),
  Row(124, "o_line_smooth_nicest", 0x10120, &P::o_line_smooth_nicest, 1, 0, 1, 0.1),
  Row(125, "o_polygon_smooth_nicest", 0x10130, &P::o_polygon_smooth_nicest, 0, 0, 1, 0.1),
  Row(126, "o_perspective_nicest", 0x10140, &P::o_perspective_nicest, 1, 0, 1, 0.1),
  Row(127, "o_texture_bi_linear", 0x10210, &P::o_texture_bi_linear, 1, 0, 1, 0.1),
  Row(128, "o_texture_tri_linear", 0x10220, &P::o_texture_tri_linear, 1, 0, 1, 0.1),
  Row(129, "o_texture_mipmap", 0x10230, &P::o_texture_mipmap, 1, 0, 1, 0.1),
  Row(130, "o_fog_draw_quads", 0x10300, &P::o_fog_draw_quads, 0, 0, 1, 0.1),
  Row(131, "o_fog_oversample", 0x10310, &P::o_fog_oversample, 1, 1, 16, 0.01),
  Row(132, "o_fog_acos", 0x20010, &P::o_fog_acos, 0, 0, 1, 0.1),
};

// The runs cover 1 to 132 without gap or overlap: 23 + 12 + 5 + 32 + 60 = 132. Block A appears
// twice, so one block is not one continuous range of numbers. A row inserted in the middle shifts
// the bounds of its run and of the runs after it.
constexpr LBeamscapeParamRun BeamscapeParamRuns[kBeamscapeRunCount] = {
  { 1, 23, BeamscapeParamBlock::A, kBeamscapeGroupA },
  { 24, 35, BeamscapeParamBlock::B, kBeamscapeGroupB },
  { 36, 40, BeamscapeParamBlock::A, kBeamscapeGroupA },
  { 41, 72, BeamscapeParamBlock::C, kBeamscapeGroupC },
  { 73, 132, BeamscapeParamBlock::D, kBeamscapeGroupD },
};

// Turns an index from 0 into a number from 1 and returns the run that contains it. Index 34 is
// number 35 and still in block B, while index 35 is number 36 and back in block A. The reference
// points into the constant table and stays valid.
const LBeamscapeParamRun& beamscape_param_run(int index)
{
  // Relies on the rows standing in the order of their numbers, with no number left out; otherwise
  // index + 1 would name a different parameter.
  const int32_t number = index + 1;
  for (const LBeamscapeParamRun& run : BeamscapeParamRuns)
    if (number >= run.first && number <= run.last)
      return run;
  // Only reached for an index outside the table; the last run is as good an answer as any.
  return BeamscapeParamRuns[kBeamscapeRunCount - 1];
}

// Returns a pointer into the constant table, which the caller must not free, or null for an
// unknown id.
const LBeamscapeParamRow* beamscape_param_row_by_id(uint32_t id)
{
  // The ids are not in ascending order: number 103 has 0x91214, number 104 has 0x91208 and number
  // 110 drops to 0x2002. A binary search would miss rows, so all are tried in turn. Should two
  // rows share an id, the first would hide the second.
  for (const LBeamscapeParamRow& row : BeamscapeParamRows)
    if (row.id == id)
      return &row;
  return nullptr;
}

// The counterpart for names, with the same result: a row of the constant table, or null if no name
// matches. Callers need to test for null before they use the row.
const LBeamscapeParamRow* beamscape_param_row_by_name(const char* name)
{
  // Costs up to 132 string comparisons per call, so code that needs a row often should keep the
  // pointer.
  for (const LBeamscapeParamRow& row : BeamscapeParamRows)
    if (str_equal(row.name, name))
      return &row;
  return nullptr;
}

// Returns the text key of a parameter, which is either its name or its id in hexadecimal, as the
// group of its run demands. Renaming a row or giving it a new id thus changes the key as well.
XAString<char> beamscape_param_key(int index)
{
  // An index outside the table gives an empty key. The test has to come first: it guards the array
  // access below and keeps beamscape_param_run from answering with its fallback run.
  if (index < 0 || index >= kBeamscapeParamCount)
    return XAString<char>();
  const LBeamscapeParamRow& row = BeamscapeParamRows[index];
  // The choice is made per run and not per row, so all the parameters of a run use the same form
  // of key.
  if (!(beamscape_param_run(index).groupWord & kBeamscapeGroupKeyById))
    return XAString<char>(row.name);
  // "0x" and the hexadecimal digits without leading zeros.
  char text[2 + 8 + 1] = { '0', 'x' };
  // Writing starts behind the "0x" already in the buffer. The 11 places hold that prefix, at most
  // eight digits for the 32 bits and the final zero.
  int length = 2;
  bool leading = true;
  // Goes from the highest four bits to the lowest. For 0x1100 the shifts 28 to 16 give only
  // leading zeros and are skipped, shift 12 gives the first 1, and the two zeros at the end are
  // kept, so the text is "0x1100".
  for (int shift = 28; shift >= 0; shift -= 4) {
    const unsigned digit = (row.id >> shift) & 0xFu;
    // The test for shift > 0 keeps the last digit even if it is zero, so an id of 0 would give
    // "0x0" and not a bare "0x".
    if (leading && digit == 0 && shift > 0)
      continue;
    // From the first digit written, zeros count: 0x91208 keeps the one between 2 and 8.
    leading = false;
    // The mask above limits digit to 0 to 15, so it stays within the 16 letters. They are lower
    // case, which matters to anyone comparing keys exactly.
    text[length++] = "0123456789abcdef"[digit];
  }
  // length is at most 10 here, the last place of the buffer.
  text[length] = '\0';
  return XAString<char>(text);
}
