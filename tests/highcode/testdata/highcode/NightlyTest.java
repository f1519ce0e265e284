package schedule.Nightly;

public class NightlyTest {
}
