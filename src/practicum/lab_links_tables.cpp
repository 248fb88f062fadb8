/*
 * Holds the tables that tie course references to sandbox examples, in two directions that share
 * one Row type. sectionRows goes from a reference key to example ids, while the three lab tables
 * go from an example id to reference keys, so their reader has to swap the two. Each table is a
 * static built on the first call and returned by reference, so callers can walk it without
 * copying. buildLabLinks reads sectionRows first, which puts its ids ahead of those from the lab
 * tables.
 */
#include "practicum/lab_links_tables.h"

#include "sandbox/panels/lab4_panel.h"

namespace practicum {

// Course sections and subsections to the examples that show them best.
const std::vector<Row> &sectionRows() {
  // The order of ids in a row is their rank: a lookup takes three at most, and these go into the
  // map before the automatic links. An id no example has still uses up one of the three places and
  // then shows nothing. The letter in a key such as "14а" is Cyrillic, as labRefsIn reads it; keys
  // are compared byte by byte, so a Latin look-alike would make a separate key. Rows need not
  // follow the course order, since subsections are sorted by number on lookup, but their order
  // decides how an example's sections are listed: uart_cmd gives "7" before "16".
  static const std::vector<Row> rows{
      {"6", {"no_clock"}},
      {"7", {"uart_cmd"}},
      {"8", {"blink_regs", "button", "floating"}},
      {"13", {"sc_pwm25", "an_pwm"}},
      {"14", {"adc_single", "adc_smp", "adc_cal"}},
      {"14а", {"adc_avg", "adc_cal", "adc_single"}},
      {"13.5", {"sc_pwm25", "an_pwm"}},
      {"15", {"an_pwm_sine", "an_pwm"}},
      {"16", {"uart_hello", "uart_echo", "uart_cmd"}},
      {"17", {"i2c_temp", "i2c_400k_rc", "i2c_stuck"}},
      {"17.3", {"i2c_400k_rc"}},
      {"17.7", {"i2c_nack", "i2c_nopull"}},
      {"18", {"ol_text", "counter4", "bus_spi"}},
      {"18.3", {"ol_fast"}},
      {"18.8", {"ol_graph"}},
      {"19", {"can_send", "can_temp", "bus_can"}},
      {"22", {"clock", "counter4", "slow_scan"}},
      {"22а", {"ol_graph", "ol_text", "ol_order"}},
      {"22а.2", {"ol_text", "ol_graph"}},
      {"22а.3", {"ol_graph"}},
      {"81", {"adc_median", "adc_moving", "adc_hum"}},
      {"81.3", {"adc_hum"}},
      {"81.4", {"adc_median", "adc_moving"}},
      {"82", {"counter4", "clock"}},
      {"36", {"no_clock", "floating", "uart_baud"}},
      {"36а", {"sc_square", "sc_two", "sc_uartdec"}},
      {"36г", {"sc_square", "sc_single", "sc_jitter"}},
      {"36д", {"sc_single", "sc_glitch", "sc_jitter"}},
      {"36е", {"sc_pwm25", "sc_two", "gen_width"}},
      {"36ж", {"sc_uartdec", "bus_spi", "bus_can"}},
      {"36к", {"gen_am", "gen_sweep", "gen_gated"}},
      {"36л", {"sc_uart55", "bus_spi", "bus_can"}},
      {"36м", {"sc_glitch", "sc_uartdec"}},
      {"36н", {"gen_freq", "gen_echo", "gen_burst"}},
      {"197", {"gen_freq"}},
      {"50", {"an_rc_low", "an_rc_high", "an_pwm"}},
      {"50.3", {"an_rc_low"}},
      {"50.4", {"an_rc_low", "an_rc_high"}},
      {"50.5", {"an_pwm", "an_pwm_step"}},
      {"50а", {"an_rc_low", "an_rc2", "an_band"}},
      {"56", {"an_noninv", "an_inv", "an_slew"}},
      {"56.1", {"an_noninv", "an_inv"}},
      {"56.2", {"an_slew"}},
      {"56.3", {"an_integr", "an_integr_drift"}},
      {"56.7", {"an_schmitt"}},
      {"165", {"adc_avg", "adc_hum", "adc_single"}},
      {"165.8", {"adc_avg", "adc_hum"}},
      {"168", {"an_lc_ring", "an_tank"}},
      {"175", {"an_comp", "an_schmitt", "tr_od_shift"}},
      {"178", {"an_rc2", "an_band", "an_lc_ring"}},
      {"179", {"tt_astable", "tr_schmitt"}},
      {"180", {"adc_smp"}},
      {"180.1", {"adc_smp"}},
      {"51", {"tr_npn_sat", "tr_relay_diode", "tr_ce"}},
      {"51.2", {"tr_relay_bare", "tr_relay_diode"}},
      {"51.5", {"tr_npn_sat"}},
      {"52", {"tr_mos_logic", "tr_relay_diode", "tr_high_npn"}},
      {"52.3", {"tr_miller"}},
      {"52.5", {"tr_high_npn"}},
      {"52.6", {"tr_relay_diode"}},
      {"57", {"tr_motor_1k", "tr_motor_10k"}},
      {"95а", {"tr_od_shift"}},
      {"170", {"tr_npn_sat", "tr_npn_active", "tt_mirror"}},
      {"170.1", {"tr_npn_active"}},
      {"170.3", {"tr_npn_sat"}},
      {"170.6", {"tt_mirror", "tt_darl"}},
      {"170а", {"tt_darl", "tt_mirror", "tt_astable"}},
      {"170а.1", {"tt_darl", "tt_darl_beta"}},
      {"170а.2", {"tt_sziklai"}},
      {"170а.3", {"tt_mirror", "tt_mirror_end"}},
      {"170а.4", {"tt_diff", "tt_diff_cm"}},
      {"170а.5", {"tt_astable", "tt_astable_base"}},
      {"170а.6", {"tt_high", "tt_high_direct"}},
      {"170а.7", {"tt_limit"}},
      {"171", {"mm_output", "tr_miller", "mm_threshold"}},
      {"171.4", {"tr_miller"}},
      {"171.6", {"mm_diode", "mm_reverse"}},
      {"172", {"tr_high_npn", "tr_high_direct", "tr_miller"}},
      {"173", {"mm_reverse"}},
      {"13.7", {"enc_timer", "enc_poll", "st_shaft"}},
      {"22г", {"ws_rainbow", "ws_rgbw", "ws_wwa"}},
      {"22д", {"lcd_hello", "lcd_cgram", "lcd_warm_reset"}},
      {"22.4", {"ws_rainbow", "ws_rgb_order"}},
      {"100", {"sr_poll", "sr_capture", "sr_temp"}},
      {"100.3", {"sr_capture"}},
      {"22.5", {"kp_scan", "kp_ghost", "kp_pushpull"}},
      {"97", {"dht_read", "dht_sign", "dht_fast"}},
      {"97.2", {"dht_read", "dht_short", "dht_thresh"}},
      {"99", {"mpu_accel", "mpu_comp", "mpu_gyro"}},
      {"99.3", {"mpu_whoami", "mpu_accel", "mpu_sleep"}},
      {"99.7", {"mpu_comp"}},
      {"82.2", {"bz_quiet", "bz_melody"}},
      {"13.10", {"enc_follow", "enc_timer"}},
      {"47", {"pid_p", "pid_pi", "pid_aw"}},
      {"47.2", {"pid_p", "pid_kp_big"}},
      {"47.3", {"pid_pi", "pid_load"}},
      {"47.9", {"pid_windup", "pid_aw"}},
      {"57а", {"st_ramp", "st_fast", "enc_follow"}},
      {"57а.4", {"st_ramp", "st_fast"}},
      {"16а", {"mb_read", "mb_de_early", "mb_no_de"}},
      {"16а.4", {"mb_de_early", "mb_no_de", "mb_read"}},
      {"198в", {"mb_read", "mb_write06", "mb_exception"}},
      {"198в.2", {"mb_read", "mb_bad_crc"}},
      {"16.8", {"mb_read", "mb_exception"}},
      {"89.4", {"mb_read"}},
      {"160", {"mb_term"}},
      {"160.3", {"mb_term"}},
      {"80.3", {"enc_poll"}},
      {"22.3", {"tm_count", "tm_clock", "mx_smile"}},
      {"22е", {"tm_clock", "mx_smile", "mx_scroll"}},
      {"22ж", {"ir_decode", "ir_hold", "ir_psc"}},
      {"13б", {"bz_scale", "bz_melody", "bz_quiet"}},
      {"13а", {"sv_center", "sv_sweep", "sv_range"}},
      {"102", {"hx_scale", "hx_raw", "hx_sign"}},
      {"102.3", {"hx_raw", "hx_sign"}},
      {"102.5", {"hx_sleep"}},
      {"102.6", {"hx_scale"}},
      {"198о", {"ir_decode", "ir_hold", "ir_edge"}},
      {"198о.4", {"ir_decode", "ir_hold"}},
      {"13.6", {"sr_capture", "ir_decode"}},
      {"18.11", {"mx_scroll"}},
  };
  return rows;
}

// The lab-3 examples to the subsections they illustrate.
const std::vector<Row> &lab3Rows() {
  // Each row reads the other way round: adc_smp becomes add("180.1", "adc_smp"), add("180.3",
  // "adc_smp") and add("14.2", "adc_smp"). The first pair also stands in sectionRows and is
  // dropped on the merge; "180.3" has no row there and gets its key from here. Row order matters
  // where rows share a key: among these, "14.2" takes adc_single before adc_smp.
  static const std::vector<Row> rows{
      {"i2c_temp", {"17.2", "17.4"}},
      {"i2c_400k_rc", {"17.1", "17.3"}},
      {"i2c_nopull", {"17.1", "17.7"}},
      {"i2c_nack", {"17.2", "17.7"}},
      {"i2c_eeprom", {"17.8"}},
      {"i2c_stuck", {"17.6"}},
      {"ol_text", {"18.4", "22а.2"}},
      {"ol_graph", {"18.8", "22а.3"}},
      {"ol_invert", {"18.1"}},
      {"ol_no_dc", {"18.13"}},
      {"ol_order", {"22а.8"}},
      {"ol_fast", {"18.3"}},
      {"adc_single", {"14.2", "14.4"}},
      {"adc_avg", {"14а.6", "165.8"}},
      {"adc_moving", {"81.4"}},
      {"adc_median", {"81.4"}},
      {"adc_hum", {"81.3", "165.8"}},
      {"adc_smp", {"180.1", "180.3", "14.2"}},
      {"adc_cal", {"14.3", "14а.3"}},
      {"adc_scan_dma", {"14.5", "14.6", "16б.2"}},
      {"ol_mode3", {"18.2"}},
  };
  return rows;
}

// The lab-4, lab-5 and lab-7 examples to the subsections they illustrate.
const std::vector<Row> &lab457Rows() {
  // One table with the lab panel's course chips.
  static const std::vector<Row> rows = [] {
    // The lambda runs once, on the first call, so a table filled by a loop can still be a const
    // static.
    std::vector<Row> out;
    // Ids and labels are copied into the Rows, so the table owns its strings and doesn't depend on
    // how long the panel's rows live. A label added there reaches the links with no change here.
    for (const auto &[id, labels] : sandbox_lab4::lab457ExampleRows()) out.push_back({id, labels});
    return out;
  }();
  return rows;
}

// The lab-6 examples to the subsections they illustrate.
const std::vector<Row> &lab6Rows() {
  // One table with the lab panel's course chips.
  static const std::vector<Row> rows = [] {
    // Filled in the same way as lab457Rows. autoLinks reads this table last of the three, so under
    // a key they share the lab-6 ids stand behind those of the other labs.
    std::vector<Row> out;
    for (const auto &[id, labels] : sandbox_lab4::lab6ExampleRows()) out.push_back({id, labels});
    return out;
  }();
  return rows;
}

}  // namespace practicum
