package triggers.account.OnSave;

public class OnSaveTest {
}
